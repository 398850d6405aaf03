/*
 * Passes an archive through the plug-in's exported calls and copies what comes back into plain
 * vectors, so that tests hold no plug-in memory. A listing starts from a temporary file or a
 * handle the caller opened; its records then feed the extraction, which works from the archive
 * bytes in memory. Both directions share one pattern: preset the output handle, call, note whether
 * the handle changed, and on success lock, copy, unlock and free the block.
 */
#include "tests/support/plugin_driver.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "platform/platform.h"
#include "tests/support/temp_file.h"

namespace testing_support {
namespace {

// A value that is neither null nor expected from an allocation, so that a handle set to null still
// counts as written.
QdxMemoryHandle const kUntouched = reinterpret_cast<QdxMemoryHandle>(0x5A5A);

}  // namespace

Listed ListThroughExports(const archive_builder::Bytes& archive) {
  TempArchiveFile file(archive);
  return ListThroughExports(file.Handle(), archive);
}

Listed ListThroughExports(const archive_builder::Bytes& archive, std::uint64_t file_length) {
  TempArchiveFile file(archive, file_length);
  return ListThroughExports(file.Handle(), archive);
}

Listed ListThroughExports(platform::FileHandle file, const archive_builder::Bytes& archive) {
  // An archive shorter than 32 bytes leaves the rest of the header zero, so the plug-in can be
  // handed a truncated file without a read past the vector.
  std::uint8_t header[32] = {};
  std::copy_n(archive.begin(), std::min<std::size_t>(archive.size(), sizeof header), header);
  const SourceDescriptor source{file, header};
  QdxMemoryHandle entries = kUntouched;
  Listed listed;
  listed.result = QDX_GetArchiveInfo(&source, &entries, &listed.count);
  listed.handle_written = entries != kUntouched;
  // Both conditions are needed: success without a written handle would otherwise lock the preset
  // value, which is no block.
  if (listed.result == kQdxSuccess && listed.handle_written) {
    listed.records.resize(static_cast<std::size_t>(listed.count));
    const void* address = platform::LockMovable(entries);
    // An empty listing still has its block locked, unlocked and freed; just the copy is left out.
    if (listed.count > 0) {
      std::memcpy(listed.records.data(), address, listed.records.size() * sizeof(ArchiveEntryRecord));
    }
    platform::UnlockMovable(entries);
    platform::FreeMovable(entries);
  }
  return listed;
}

Extracted ExtractThroughExports(const archive_builder::Bytes& archive, const ArchiveEntryRecord& record) {
  // The plug-in gets a copy it may change, so the caller's record stays as listed and record_after
  // shows what the call left.
  ArchiveEntryRecord entry = record;
  const std::uint64_t available =
      entry.data_offset < archive.size() ? archive.size() - entry.data_offset : 0;
  entry.stored_size = std::min(entry.stored_size, available);
  const std::uint64_t wanted = entry.stored_size;
  // Exactly the bytes a host would pass, in their own allocation, so over-reads are caught.
  std::unique_ptr<std::uint8_t[]> data(new std::uint8_t[std::max<std::uint64_t>(wanted, 1)]);
  if (wanted > 0) std::memcpy(data.get(), archive.data() + entry.data_offset, wanted);

  Extracted extracted;
  QdxMemoryHandle contents = kUntouched;
  extracted.result = QDX_GetFile(0, data.get(), &entry, &contents);
  extracted.handle_written = contents != kUntouched;
  extracted.record_after = entry;
  if (extracted.result == kQdxSuccess && extracted.handle_written) {
    // The size is read from the record after the call, so a change the plug-in made to it decides
    // how many bytes are copied.
    const auto byte_count = static_cast<std::size_t>(entry.size);
    extracted.contents.resize(byte_count);
    const void* address = platform::LockMovable(contents);
    if (byte_count > 0) std::memcpy(extracted.contents.data(), address, byte_count);
    platform::UnlockMovable(contents);
    platform::FreeMovable(contents);
  }
  return extracted;
}

std::vector<Extracted> ExtractAll(const archive_builder::Bytes& archive, const Listed& listed) {
  std::vector<Extracted> all;
  for (const ArchiveEntryRecord& record : listed.records) {
    all.push_back(ExtractThroughExports(archive, record));
  }
  return all;
}

}  // namespace testing_support
