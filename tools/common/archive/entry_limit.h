#pragma once

#include <cstdint>
#include <string>

#include "contract/host_interface.h"
// The format's constants only; entries are read through the plug-in alone.
#include "psarc/format.h"

namespace host {

// Why an entry that must go to the plug-in whole cannot, as the message about it says; empty
// when it can. The plug-in sizes a contents block with a signed 32-bit count, so an entry past
// psarc::kMaxEntrySize goes to it as spans of its blocks; only an entry whose blocks the
// archive's table does not give can be too large.
inline std::string WhyNotHandedOver(const ArchiveEntryRecord& record) {
  if (record.size <= psarc::kMaxEntrySize) return std::string();
  return std::to_string(record.size) +
         " bytes over blocks the archive's block-length table does not give as listed: too "
         "large to hand over whole (2 GiB - 1 bytes at most)";
}

}  // namespace host
