#pragma once

#include <cstdint>
#include <string>

#include "contract/host_interface.h"
// The format's constants only; entries are read through the plug-in alone.
#include "psarc/format.h"

namespace host {

// The largest entry the plug-in hands over: it sizes a contents block with a signed 32-bit count.
constexpr std::uint64_t kLargestHandedOver = psarc::kMaxEntrySize;

// Why an entry cannot come through the plug-in, as the message about it says; empty when it can.
inline std::string WhyNotHandedOver(const ArchiveEntryRecord& record) {
  if (record.size <= kLargestHandedOver) return std::string();
  return std::to_string(record.size) +
         " bytes, past what the plug-in can hand over (2 GiB - 1 bytes)";
}

}  // namespace host
