#include "tools/common/archive/archive.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include "platform/platform.h"
#include "tools/common/archive/mapped_view.h"
#include "tools/common/archive/read_result.h"
#include "tools/common/system/archive_file.h"
#include "tools/common/system/system_error.h"

namespace host {
namespace {

// Where the entry's stored bytes end; an entry of no stored bytes has none to read.
std::uint64_t StoredEnd(const ArchiveEntryRecord& record) {
  if (record.stored_size == 0) return 0;
  if (record.stored_size > UINT64_MAX - record.data_offset) return UINT64_MAX;
  return record.data_offset + record.stored_size;
}

}  // namespace

DecodedEntry::~DecodedEntry() {
  if (handle_ == nullptr) return;
  platform::UnlockMovable(handle_);
  platform::FreeMovable(handle_);
}

void DecodedEntry::Take(QdxMemoryHandle handle, std::uint64_t size) {
  handle_ = handle;
  size_ = size;
  bytes_ = static_cast<std::uint8_t*>(platform::LockMovable(handle));
}

Archive::Archive(const PluginModule& plugin, std::string path)
    : plugin_(plugin), path_(std::move(path)) {}

Archive::~Archive() { CloseArchiveFile(file_); }

OpenFailure Archive::Open() {
  using Kind = OpenFailure::Kind;
  std::error_code no_error;
  const std::filesystem::file_type type =
      std::filesystem::status(std::filesystem::u8path(path_), no_error).type();
  // A folder opens natively and reads as nothing; on Windows it does not open at all.
  if (type == std::filesystem::file_type::directory) {
    return {Kind::kNotAFile, "a folder, not an archive"};
  }
  // The host reads an archive at offsets, which a pipe cannot give (and a FIFO without a
  // writer would hold the open forever); a character device reads as a stream as well.
  if (type == std::filesystem::file_type::fifo || type == std::filesystem::file_type::socket) {
    return {Kind::kNotAFile, "cannot read a pipe: give the archive as a file"};
  }
  if (type == std::filesystem::file_type::character) {
    return {Kind::kNotAFile, "cannot read a device: give the archive as a file"};
  }
  file_ = OpenArchiveFile(path_);
  if (file_ == nullptr) return {Kind::kCannotOpen, LastSystemReason()};
  if (!platform::FileLength(file_, &file_length_)) file_length_ = 0;
  std::uint8_t header[psarc::kHeaderSize] = {};
  const std::uint32_t header_length = platform::ReadAt(file_, 0, header, sizeof header);
  header_ = ReadArchiveHeader(header, header_length);
  // The plug-in is handed a whole header; a file shorter than one is none.
  if (header_.length < psarc::kHeaderSize) return {Kind::kNotTaken, WhyNotTaken(header_)};
  const SourceDescriptor source{file_, header};
  std::int32_t supported = 0;
  const std::int32_t recognised = plugin_.is_supported(&source, 1, &supported);
  if (recognised != kQdxSuccess) {
    return {Kind::kRecognition, DescribeResult(recognised), recognised};
  }
  if (supported == 0) {
    const std::string why = WhyNotTaken(header_);
    return {Kind::kNotTaken,
            why.empty() ? "not recognised as a PSARC archive with zlib blocks" : why};
  }
  QdxMemoryHandle entries = nullptr;
  std::int32_t count = 0;
  const std::int32_t listed = plugin_.get_archive_info(&source, &entries, &count);
  if (listed != kQdxSuccess) {
    const bool encrypted = (header_.archive_flags & psarc::kArchiveFlagEncryptedToc) != 0;
    std::string why = encrypted ? EncryptedTocText() : DescribeResult(listed);
    if (!encrypted && listed == kQdxBadInput && header_.toc_length > file_length_) {
      why = "its table of contents is cut short (toc_length " + std::to_string(header_.toc_length) +
            ", the file has " + std::to_string(file_length_) + " bytes)";
    }
    return {Kind::kListing, why, listed};
  }
  // The records are used where they lie: a second copy of a listing of millions of entries
  // would not fit beside the first in a 32-bit host.
  const std::uint64_t listed_bytes =
      count > 0 ? static_cast<std::uint64_t>(count) * sizeof(ArchiveEntryRecord) : 0;
  listing_.Take(entries, listed_bytes);
  if (count < 0 || platform::SizeOfMovable(entries) < listed_bytes ||
      (count > 0 && listing_.Bytes() == nullptr)) {
    return {Kind::kShortListing, "the plug-in handed over fewer records than it counted"};
  }
  auto* records = reinterpret_cast<ArchiveEntryRecord*>(listing_.Bytes());
  // Names are read as text from here on; a module that fills a name field to its end is cut at
  // the field's last byte rather than read past it.
  for (std::int32_t i = 0; i < count; ++i) records[i].name[sizeof records[i].name - 1] = '\0';
  records_ = records;
  count_ = static_cast<std::size_t>(count);
  for (const ArchiveEntryRecord& record : Records()) {
    const std::uint64_t end = StoredEnd(record);
    needed_length_ = std::max(needed_length_, end);
    if (end > file_length_) ++past_the_end_;
  }
  return {};
}

std::string Archive::CutShortText() const {
  if (past_the_end_ == 0) return std::string();
  return "cut short: the entries need " + std::to_string(needed_length_) + " bytes, the file has " +
         std::to_string(file_length_) + " (" + std::to_string(past_the_end_) +
         (past_the_end_ == 1 ? " entry cannot" : " entries cannot") + " be read)";
}

std::string Archive::WhyNotDecoded(const ArchiveEntryRecord& entry, const ArchiveEntryRecord& part,
                                   std::int32_t result) const {
  if (result != kQdxBadInput) return DescribeResult(result);
  if (StoredEnd(part) > file_length_) {
    return "its stored bytes end at " + std::to_string(StoredEnd(entry)) +
           ", past the file's end at " + std::to_string(file_length_);
  }
  // Blocks the table gives no lengths for cannot be read at all: no one block is to blame.
  const BlockLengths* lengths = Lengths();
  if (lengths != nullptr && header_.block_size == psarc::kAcceptedBlockSize && entry.size > 0) {
    const std::uint64_t blocks = psarc::BlockCount(entry.size, header_.block_size);
    if (entry.first_block > lengths->Count() || blocks > lengths->Count() - entry.first_block) {
      return "its blocks run past the end of the block-length table";
    }
  }
  std::uint64_t block = 0;
  if (!FindFailingBlock(part, &block)) return "its data is damaged";
  const std::uint64_t before = part.first_block - std::uint64_t{entry.first_block};
  return "its data is damaged (block " + std::to_string(before + block) + " does not decode)";
}

bool Archive::FindFailingBlock(const ArchiveEntryRecord& part, std::uint64_t* block) const {
  // Spans of one block each, as the block-length table gives them; a part of one block is one.
  const EntrySpans blocks = Spans(part, header_.block_size);
  if (!blocks.Cut() && part.size > header_.block_size) return false;
  for (std::size_t k = 0; k < blocks.Count(); ++k) {
    DecodedEntry decoded;
    if (Decode(blocks.At(k), &decoded) == kQdxBadInput) {
      *block = k;
      return true;
    }
  }
  return false;
}

std::int32_t Archive::Decode(const ArchiveEntryRecord& record, DecodedEntry* decoded,
                             StoredRoom* room) const {
  // Bytes that cannot lie in the file are refused before the plug-in walks the entry's blocks.
  if (record.format_id == kFormatPsarcZlib && StoredEnd(record) > file_length_) {
    return kQdxBadInput;
  }
  ArchiveEntryRecord entry = record;
  const std::uint64_t available =
      entry.data_offset < file_length_ ? file_length_ - entry.data_offset : 0;
  // Never past the file: the plug-in then sees the entry's true stored length.
  entry.stored_size = std::min(entry.stored_size, available);
  // Block-decoded records take their stored bytes; a record of another format is copied `size`
  // bytes long, and whatever of it lies past the end of the file reads as zero.
  const bool block_decoded = entry.format_id == kFormatPsarcZlib;
  const std::uint64_t handed_over =
      block_decoded ? entry.stored_size : static_cast<std::uint32_t>(entry.size);
  const std::uint8_t no_bytes = 0;
  const std::uint8_t* data = &no_bytes;
  // A view of the file costs a mapping and its page faults per entry, which only large entries
  // repay; smaller ones are read into a buffer of their own.
  constexpr std::uint64_t kLargestRead = 4 << 20;
  const bool map = block_decoded && handed_over > kLargestRead;
  MappedView view(file_, entry.data_offset, map ? static_cast<std::size_t>(handed_over) : 0);
  // Reads up to kLargestRead of bytes within the file go through the caller's room, kept from
  // entry to entry: a fresh buffer would be zeroed and faulted in for every entry, only to be
  // overwritten by the read.
  std::vector<std::uint8_t> own;
  bool from_room = false;  // the room checked the file's length after the read that took them
  if (view.Bytes() != nullptr) {
    data = view.Bytes();
  } else if (handed_over > 0) {
    // Without a view the bytes are read whole; beyond 32 bits no read or buffer can hold them.
    if (handed_over > UINT32_MAX || handed_over > SIZE_MAX / 2) return kHostNoMemory;
    const auto count = static_cast<std::size_t>(handed_over);
    const auto present = static_cast<std::uint32_t>(std::min(handed_over, available));
    if (room != nullptr && count <= kLargestRead && present == count) {
      data = room->Take(file_, file_length_, entry.data_offset, present);
      if (data == nullptr) return kHostArchiveChanged;
      from_room = true;
    } else {
      own.resize(count);  // zero-filled: what lies past the end of the file reads as zero
      if (platform::ReadAt(file_, entry.data_offset, own.data(), present) != present) {
        return kHostArchiveChanged;
      }
      data = own.data();
    }
  }
  QdxMemoryHandle handle = nullptr;
  const std::int32_t result = plugin_.get_file(0, data, &entry, &handle);
  // Bytes read from a file that lost pages or changed length since it was listed are not the
  // listed entry's, whatever the plug-in made of them.
  std::uint64_t length_now = 0;
  const bool changed =
      view.Faulted() ||
      (!from_room && (!platform::FileLength(file_, &length_now) || length_now != file_length_));
  if (result == kQdxSuccess && changed) platform::FreeMovable(handle);
  if (changed) return kHostArchiveChanged;
  if (result == kQdxSuccess) decoded->Take(handle, entry.size);
  return result;
}

std::uint32_t Archive::ReadAt(std::uint64_t offset, std::uint8_t* bytes, std::uint32_t count) const {
  if (file_ == nullptr) return 0;
  return platform::ReadAt(file_, offset, bytes, count);
}

EntrySpans Archive::Spans(const ArchiveEntryRecord& record, std::uint64_t span_bytes) const {
  const std::uint32_t block_size = header_.block_size;
  if (record.format_id != kFormatPsarcZlib || record.size <= span_bytes ||
      block_size != psarc::kAcceptedBlockSize || span_bytes < block_size) {
    return EntrySpans(record);
  }
  const BlockLengths* lengths = Lengths();
  if (lengths == nullptr) return EntrySpans(record);
  const auto span_blocks =
      static_cast<std::uint32_t>(std::min<std::uint64_t>(span_bytes / block_size, UINT32_MAX));
  return EntrySpans(record, *lengths, span_blocks);
}

const BlockLengths* Archive::Lengths() const {
  std::call_once(lengths_read_, [this] {
    // The table follows the table of contents. Writers differ on whether toc_length counts the
    // header, so the table may run to psarc::kHeaderSize + toc_length; the sum of an entry's
    // lengths must then match the listing's stored size, which the plug-in took from its own
    // reading.
    constexpr unsigned kWidth = 2;  // the value width of 64 KiB blocks
    static_assert(psarc::BlockSizeValueWidth(psarc::kAcceptedBlockSize) == kWidth, "");
    const std::uint64_t table_start =
        psarc::kHeaderSize + std::uint64_t{header_.toc_entry_size} * header_.toc_entry_count;
    const std::uint64_t table_end = std::min<std::uint64_t>(
        psarc::kHeaderSize + std::uint64_t{header_.toc_length}, file_length_);
    if (table_start > table_end) return;
    const std::uint64_t count = (table_end - table_start) / kWidth;
    if (count > SIZE_MAX / sizeof(std::uint16_t)) return;
    try {
      std::vector<std::uint16_t> values(static_cast<std::size_t>(count));
      constexpr std::uint64_t kChunkValues = 1 << 19;
      std::vector<std::uint8_t> chunk(static_cast<std::size_t>(std::min(count, kChunkValues)) * kWidth);
      for (std::uint64_t done = 0; done < count;) {
        const std::uint64_t now = std::min(count - done, kChunkValues);
        const auto bytes = static_cast<std::uint32_t>(now * kWidth);
        if (platform::ReadAt(file_, table_start + done * kWidth, chunk.data(), bytes) != bytes) return;
        for (std::uint64_t k = 0; k < now; ++k) {
          values[static_cast<std::size_t>(done + k)] =
              static_cast<std::uint16_t>(psarc::ReadBe16(chunk.data() + k * kWidth));
        }
        done += now;
      }
      lengths_ = std::make_unique<BlockLengths>(std::move(values), header_.block_size);
    } catch (const std::bad_alloc&) {
      // Without the table, every entry goes to the plug-in whole.
      lengths_.reset();
    }
  });
  return lengths_.get();
}

}  // namespace host
