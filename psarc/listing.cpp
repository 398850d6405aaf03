#include "psarc/listing.h"

#include <cstring>
#include <memory>
#include <new>

#include "memory/cbuffer.h"
#include "memory/global_handle_memory.h"
#include "platform/platform.h"
#include "psarc/block_walker.h"
#include "psarc/entry_namer.h"
#include "psarc/format.h"
#include "psarc/stored_length_sums.h"

namespace psarc {
namespace {

constexpr char kNamesBlockName[] = "NamesBlock.bin";
constexpr char kMethod[] = "PSARC";

struct ListingHeader {
  std::uint32_t toc_length;
  std::uint32_t toc_entry_count;
  std::uint32_t block_size;
  std::uint32_t archive_flags;
};

ListingHeader ReadListingHeader(const std::uint8_t* header) {
  return ListingHeader{ReadBe32(header + kTocLengthOffset), ReadBe32(header + kTocEntryCountOffset),
                       ReadBe32(header + kBlockSizeOffset),
                       ReadBe32(header + kArchiveFlagsOffset)};
}

// Refuses, before anything large is allocated, an archive whose table of contents cannot be
// what the header claims or cannot be held: every product of a count from the file is taken in
// 64 bits and bounded before it sizes an allocation.
bool TocFitsFile(const SourceDescriptor& source, const ListingHeader& header) {
  const std::uint64_t entries_bytes =
      std::uint64_t{kAcceptedTocEntrySize} * header.toc_entry_count;
  if (entries_bytes > header.toc_length) return false;
  if (std::uint64_t{kEntryRecordSize} * header.toc_entry_count > UINT32_MAX) return false;
  const std::uint64_t table_values =
      (header.toc_length - entries_bytes) / BlockSizeValueWidth(header.block_size);
  if (table_values > UINT32_MAX / sizeof(std::uint32_t)) return false;
  // Real writers count the header in toc_length, so the read from byte 32 may run past the end
  // of a tiny archive; a toc_length beyond the whole file is a claim no file backs.
  std::uint64_t file_length = 0;
  if (!platform::FileLength(source.file, &file_length)) return false;
  return header.toc_length <= file_length;
}

void FillRecord(ArchiveEntryRecord& record, const std::uint8_t* toc_entry, std::uint32_t index,
                std::uint32_t format_id) {
  if (index == 0) std::memcpy(record.name, kNamesBlockName, sizeof kNamesBlockName);
  record.data_offset = ReadBe40(toc_entry + kTocDataOffsetOffset);
  record.stored_size = 0;
  record.size = ReadBe40(toc_entry + kTocSizeOffset);
  record.format_id = format_id;
  std::memcpy(record.method, kMethod, sizeof kMethod);
  record.first_block = ReadBe32(toc_entry + kTocFirstBlockOffset);
  record.block_table = ListingHost::kNoTable;
}

// Only whole values of the bytes that really arrived belong to the table.
std::unique_ptr<BlockTable> BuildBlockTable(const std::uint8_t* table_bytes,
                                            std::uint32_t table_byte_count,
                                            std::uint32_t block_size) {
  std::unique_ptr<BlockTable> table(new (std::nothrow) BlockTable);
  if (table == nullptr) return nullptr;
  table->block_size = block_size;
  const unsigned width = BlockSizeValueWidth(block_size);
  const std::uint64_t value_count = table_byte_count / width;
  if (value_count > UINT32_MAX / sizeof(std::uint32_t)) return nullptr;
  if (table->sizes.Allocate(static_cast<std::uint32_t>(value_count * sizeof(std::uint32_t))) ==
      nullptr) {
    return nullptr;
  }
  for (std::uint64_t j = 0; j < value_count; ++j) {
    const auto value = static_cast<std::uint32_t>(ReadBe(table_bytes + j * width, width));
    std::memcpy(table->sizes.bytes + j * sizeof value, &value, sizeof value);
  }
  return table;
}

// The names block, decoded one block at a time into one reused buffer and handed to the namer
// as it comes, so that it costs one block whatever size it claims.
class NamesOutput final : public DecodedOutput {
 public:
  explicit NamesOutput(EntryNamer& namer) : namer_(namer) {}
  bool Begin(std::uint32_t /*size*/) override { return true; }
  std::uint8_t* RoomFor(std::uint32_t /*offset*/, std::uint32_t count) override {
    if (block_.length < count && block_.Allocate(count) == nullptr) return nullptr;
    return block_.bytes;
  }
  bool NeedsMoreAfter(std::uint32_t /*offset*/, std::uint32_t count) override {
    return namer_.Take(reinterpret_cast<const char*>(block_.bytes), count);
  }

 private:
  EntryNamer& namer_;
  Cbuffer block_;
};

ArchiveEntryRecord* RelockRecords(CGlobalHandleMemory& listing) {
  listing.Unlock();
  return static_cast<ArchiveEntryRecord*>(listing.Lock());
}

}  // namespace

std::int32_t ListArchive(ListingHost& host, const SourceDescriptor* source,
                         QdxMemoryHandle* entries, std::int32_t* count) {
  *count = 0;
  std::int32_t format_id = 0;
  const std::int32_t recognised = host.IsSupported(source, &format_id);
  if (recognised != kQdxSuccess) return recognised;
  if (format_id == 0) return kQdxSuccess;

  const ListingHeader header = ReadListingHeader(source->header);
  // An encrypted table of contents would list as garbage.
  if ((header.archive_flags & kArchiveFlagEncryptedToc) != 0) return kQdxBadInput;
  if (!TocFitsFile(*source, header)) return kQdxBadInput;

  Cbuffer toc;
  if (toc.Allocate(header.toc_length) == nullptr) return kQdxNoMemory;
  const std::uint32_t toc_delivered =
      platform::ReadAt(source->file, kHeaderSize, toc.bytes, header.toc_length);
  const std::uint32_t entries_bytes = kAcceptedTocEntrySize * header.toc_entry_count;
  if (entries_bytes > toc_delivered) return kQdxBadInput;

  const std::uint32_t record_count = header.toc_entry_count;
  CGlobalHandleMemory listing;
  if (listing.Allocate(record_count * kEntryRecordSize) == nullptr) return kQdxNoMemory;
  auto* records = static_cast<ArchiveEntryRecord*>(listing.Lock());
  for (std::uint32_t i = 0; i < record_count; ++i) {
    FillRecord(records[i], toc.bytes + std::size_t{i} * kAcceptedTocEntrySize, i,
               static_cast<std::uint32_t>(format_id));
  }

  std::unique_ptr<BlockTable> built =
      BuildBlockTable(toc.bytes + entries_bytes, toc_delivered - entries_bytes, header.block_size);
  if (built == nullptr) return kQdxNoMemory;
  toc.Release();
  const BlockTable& table = *built;
  const std::uint32_t reference = host.KeepBlockTable(std::move(built));
  if (reference == ListingHost::kNoTable) return kQdxNoMemory;
  records = RelockRecords(listing);

  StoredLengthSums stored_lengths;
  if (!stored_lengths.Build(table)) return kQdxNoMemory;
  for (std::uint32_t i = 0; i < record_count; ++i) {
    records[i].block_table = reference;
    records[i].stored_size =
        stored_lengths.Of(records[i].first_block, BlockCount(records[i].size, table.block_size));
  }
  records = RelockRecords(listing);

  // Records 1 and up take one line each, so a listing of the names block alone reads nothing.
  if (record_count > 1) {
    EntryNamer namer(records, record_count);
    NamesOutput names_output(namer);
    // A names block too large to hold is damage of the archive, not a shortage of memory.
    const std::int32_t decoded =
        records[0].size > kMaxEntrySize
            ? kWalkDamaged
            : ReadEntryFromArchive(*source, names_output, table, records[0]);
    if (decoded == kWalkNoMemory) return kQdxNoMemory;
    // A damaged names block names nothing; every entry then gets its fallback name.
    if (decoded == kWalkDecoded) {
      namer.Finish();
    } else {
      namer.NameAllByIndex();
    }
  }

  *entries = listing.Detach();
  *count = static_cast<std::int32_t>(record_count);
  return kQdxSuccess;
}

}  // namespace psarc
