#pragma once

#include <cstdint>
#include <vector>

#include "platform/platform.h"
#include "contract/host_interface.h"
#include "tools/archive_builder/archive_builder.h"

// Drives the exported functions of the plug-in linked into the test, the way a host does.
namespace testing_support {

struct Listed {
  std::int32_t result = -1;
  std::int32_t count = -1;
  bool handle_written = false;
  std::vector<ArchiveEntryRecord> records;
};

// Writes `archive` to a file, lists it through QDX_GetArchiveInfo, copies the records out and
// frees the listing block.
Listed ListThroughExports(const archive_builder::Bytes& archive);
// The same for a file of `file_length` bytes that begins with `archive` and is zero (sparse)
// after it.
Listed ListThroughExports(const archive_builder::Bytes& archive, std::uint64_t file_length);
// Lists through a file the caller opened, as a host that shares one handle between threads.
Listed ListThroughExports(platform::FileHandle file, const archive_builder::Bytes& archive);

struct Extracted {
  std::int32_t result = -1;
  bool handle_written = false;
  archive_builder::Bytes contents;
  ArchiveEntryRecord record_after{};
};

// Hands QDX_GetFile exactly the record's stored bytes from `archive` (clipped to the file, as a
// host reads them), in a buffer of their own so that any over-read shows.
Extracted ExtractThroughExports(const archive_builder::Bytes& archive, const ArchiveEntryRecord& record);

// Extracts every listed record in turn.
std::vector<Extracted> ExtractAll(const archive_builder::Bytes& archive, const Listed& listed);

}  // namespace testing_support
