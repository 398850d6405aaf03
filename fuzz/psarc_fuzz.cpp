// Treats its input as a whole archive file and drives the plug-in as a host does: recognition,
// listing, then extraction of every listed entry from the stored bytes a host would read. The
// input's last bytes also forge one more record for extraction (fuzz/forged_record.h), as a
// careless or hostile host might hand one over. Traps on any broken promise: a result other
// than 0, 1 or 10, a block of the wrong size, a record changed, bytes not copied as they stand.

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/native_handles.h"
#include "platform/platform.h"
#include "contract/host_interface.h"
#include "fuzz/forged_record.h"
#include "plugin/module_plugin.h"

namespace {

void Require(bool promise) {
  if (!promise) std::abort();
}

bool IsKnownResult(std::int32_t result) {
  return result == kQdxSuccess || result == kQdxNoMemory || result == kQdxBadInput;
}

// One in-memory file reused for every input, reached through a real descriptor.
int ArchiveDescriptor() {
  static const int descriptor = memfd_create("psarc-fuzz", 0);
  return descriptor;
}

// A host hands over exactly the record's stored_size bytes, read from the archive at its
// data_offset, in an allocation of their own so that any read past them shows; bytes the file
// does not hold stay zero.
void HandOver(const std::uint8_t* archive, std::size_t archive_size, ArchiveEntryRecord entry) {
  const std::size_t stored = static_cast<std::size_t>(entry.stored_size);
  std::unique_ptr<std::uint8_t[]> data(new std::uint8_t[stored]());
  if (entry.data_offset < archive_size) {
    const std::size_t available = archive_size - static_cast<std::size_t>(entry.data_offset);
    std::memcpy(data.get(), archive + entry.data_offset, std::min(stored, available));
  }

  const ArchiveEntryRecord before = entry;
  QdxMemoryHandle contents = nullptr;
  const std::int32_t result = QDX_GetFile(0, data.get(), &entry, &contents);
  Require(IsKnownResult(result));
  // Neither a failure nor a success rewrites a record whose size is within the plug-in's range.
  Require(std::memcmp(&entry, &before, sizeof entry) == 0);
  if (result != kQdxSuccess) {
    Require(contents == nullptr);
    return;
  }
  Require(contents != nullptr);
  Require(platform::SizeOfMovable(contents) == entry.size);
  if (entry.format_id != static_cast<std::uint32_t>(kFormatPsarcZlib)) {
    // The plain copy: the host's own bytes, no more than it handed over.
    Require(entry.size <= stored);
    const void* copied = platform::LockMovable(contents);
    Require(entry.size == 0 || std::memcmp(copied, data.get(), entry.size) == 0);
    platform::UnlockMovable(contents);
  }
  platform::FreeMovable(contents);
}

// A listed record as a host reads it: its stored bytes, clipped to the file.
void ExtractListed(const std::uint8_t* archive, std::size_t archive_size,
                   const ArchiveEntryRecord& listed) {
  ArchiveEntryRecord entry = listed;
  const std::uint64_t available =
      entry.data_offset < archive_size ? archive_size - entry.data_offset : 0;
  entry.stored_size = std::min(entry.stored_size, available);
  HandOver(archive, archive_size, entry);
}

// A host can hand over no more than it can read and hold.
constexpr std::uint64_t kMostStoredBytesHandedOver = 4u << 20;

void ExtractForged(const std::uint8_t* archive, std::size_t archive_size,
                   const std::vector<ArchiveEntryRecord>& listed) {
  const ArchiveEntryRecord forged =
      forged_record::Forge(forged_record::ReadForgery(archive, archive_size), listed);
  if (forged.stored_size > kMostStoredBytesHandedOver) return;
  HandOver(archive, archive_size, forged);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* input, std::size_t size) {
  if (size > (1u << 20)) return 0;
  const int descriptor = ArchiveDescriptor();
  if (ftruncate(descriptor, 0) != 0) return 0;
  if (size > 0 && pwrite(descriptor, input, size, 0) != static_cast<ssize_t>(size)) return 0;

  std::uint8_t header[32] = {};
  std::memcpy(header, input, std::min<std::size_t>(size, sizeof header));
  const SourceDescriptor source{platform::FileHandleFromDescriptor(descriptor), header};

  std::int32_t supported = -1;
  Require(QDX_IsSupported(&source, 1, &supported) == kQdxSuccess);
  Require(supported == 0 || supported == kFormatPsarcZlib);

  QdxMemoryHandle entries = nullptr;
  std::int32_t count = -1;
  const std::int32_t listed = QDX_GetArchiveInfo(&source, &entries, &count);
  Require(IsKnownResult(listed));
  if (listed != kQdxSuccess || supported == 0) {
    Require(count == 0 && entries == nullptr);
    // The plain copy of another format's record needs no listing.
    ExtractForged(input, size, {});
    return 0;
  }
  Require(count >= 0 && entries != nullptr);
  Require(platform::SizeOfMovable(entries) == static_cast<std::uint32_t>(count) * 568u);
  std::vector<ArchiveEntryRecord> records(static_cast<std::size_t>(count));
  if (count > 0) {
    std::memcpy(records.data(), platform::LockMovable(entries), records.size() * 568u);
    platform::UnlockMovable(entries);
  }
  platform::FreeMovable(entries);

  for (const ArchiveEntryRecord& record : records) {
    Require(std::memchr(record.name, '\0', sizeof record.name) != nullptr);
    ExtractListed(input, size, record);
  }
  ExtractForged(input, size, records);
  // A loaded module keeps every listing's table until it unloads; millions of listings in one
  // process would pile them up, so each input's tables go when it is done with them.
  ModulePlugin().ReleaseBlockTables();
  return 0;
}
