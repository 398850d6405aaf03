/*
 * Reads the front of an opened archive back as raw bytes and works out which table values and
 * which stretch of the file belong to each entry. The rows come first, because the lowest data
 * offset among them decides where the block-length table may end. Once the table is loaded, its
 * values give each entry's stored size, and only then can overlaps between entries be found. A
 * failed read returns false, whereas an archive whose entries do not fit its table or file still
 * returns true, with the reason kept for Unplaced().
 */
#include "tools/psarc-pack/repack_original.h"

#include <algorithm>

#include "psarc/format.h"
#include "tools/common/archive/entry_spans.h"

namespace archive_builder {
namespace {

constexpr std::uint32_t kValueWidth = 2;  // the value width of 64 KiB blocks
constexpr std::uint32_t kChunkBytes = 1 << 20;

// Reads in pieces so that each count fits ReadAt's 32-bit argument; a piece that comes back short
// fails the whole read.
bool ReadExactly(const host::Archive& archive, std::uint64_t offset, std::uint8_t* bytes,
                 std::uint64_t count) {
  for (std::uint64_t done = 0; done < count;) {
    const auto piece = static_cast<std::uint32_t>(std::min<std::uint64_t>(count - done, kChunkBytes));
    if (archive.ReadAt(offset + done, bytes + done, piece) != piece) return false;
    done += piece;
  }
  return true;
}

}  // namespace

const std::uint8_t* OriginalLayout::Row(std::size_t index) const {
  return rows_.data() + index * psarc::kAcceptedTocEntrySize;
}

bool OriginalLayout::Read(const host::Archive& archive, std::string* problem) {
  static_assert(psarc::BlockSizeValueWidth(psarc::kAcceptedBlockSize) == kValueWidth, "");
  const host::ArchiveHeader& header = archive.Header();
  file_length_ = archive.FileLength();
  toc_length_ = header.toc_length;
  archive_flags_ = header.archive_flags;
  const std::size_t count = archive.Records().size();
  // The listing has one record for each row; the rows are read again here to be copied.
  const std::uint64_t rows_end = psarc::kHeaderSize + std::uint64_t{psarc::kAcceptedTocEntrySize} * count;
  header_.assign(psarc::kHeaderSize, 0);
  rows_.assign(static_cast<std::size_t>(rows_end - psarc::kHeaderSize), 0);
  // The lengths are compared before anything is read, so a row count that the file cannot hold
  // stops here.
  if (count != header.toc_entry_count || rows_end > file_length_ ||
      !ReadExactly(archive, 0, header_.data(), header_.size()) ||
      !ReadExactly(archive, psarc::kHeaderSize, rows_.data(), rows_.size())) {
    *problem = "its table of contents could not be read again";
    return false;
  }
  entries_.resize(count);
  // Starting from the file's end lets the table run that far when no entry has data. Empty entries
  // are passed over because their offset field may hold anything.
  std::uint64_t first_data = file_length_;
  for (std::size_t i = 0; i < count; ++i) {
    OriginalEntry& entry = entries_[i];
    const std::uint8_t* row = Row(i);
    entry.first_block = psarc::ReadBe32(row + psarc::kTocFirstBlockOffset);
    entry.size = psarc::ReadBe40(row + psarc::kTocSizeOffset);
    entry.data_offset = psarc::ReadBe40(row + psarc::kTocDataOffsetOffset);
    entry.blocks = psarc::BlockCount(entry.size, psarc::kAcceptedBlockSize);
    if (entry.size > 0) first_data = std::min(first_data, entry.data_offset);
  }

  // The table follows the rows. Writers differ on whether toc_length counts the header, so it
  // ends at toc_length or 32 bytes later: at the later of the two that leaves the entries' data
  // whole. Bytes between the table and the first entry's data are kept as they are.
  std::uint64_t table_end = 0;
  bool table_fits = false;
  // With rows ending at 900, a toc_length of 1000 and a 32-byte header, the ends tried are 1000
  // and 1032. Data starting at 1040 leaves both possible and the later one wins; data starting at
  // 1010 leaves only 1000.
  for (const std::uint64_t end : {std::uint64_t{toc_length_}, psarc::kHeaderSize + std::uint64_t{toc_length_}}) {
    if (end >= rows_end && end <= first_data && end <= file_length_) {
      table_end = end;
      table_fits = true;
    }
  }
  // Not a read failure: the values stay empty, no entry is marked placed, and everything after the
  // rows counts as data region.
  if (!table_fits) {
    unplaced_ = "its block-length table runs into the entries' data";
    data_start_ = rows_end;
    return true;
  }
  // An odd byte at the table's end makes no value and falls into the data region: 101 bytes give
  // 50 values, and data_start_ lies one byte before table_end.
  const std::uint64_t value_count = (table_end - rows_end) / kValueWidth;
  data_start_ = rows_end + value_count * kValueWidth;
  values_.resize(static_cast<std::size_t>(value_count));
  std::vector<std::uint8_t> chunk(static_cast<std::size_t>(std::min<std::uint64_t>(value_count * kValueWidth, kChunkBytes)));
  for (std::uint64_t done = 0; done < value_count;) {
    const std::uint64_t now = std::min<std::uint64_t>(value_count - done, chunk.size() / kValueWidth);
    if (!ReadExactly(archive, rows_end + done * kValueWidth, chunk.data(), now * kValueWidth)) {
      *problem = "its block-length table could not be read";
      return false;
    }
    for (std::uint64_t k = 0; k < now; ++k) {
      values_[static_cast<std::size_t>(done + k)] =
          static_cast<std::uint16_t>(psarc::ReadBe16(chunk.data() + k * kValueWidth));
    }
    done += now;
  }

  const host::BlockLengths lengths(values_, psarc::kAcceptedBlockSize);
  for (std::size_t i = 0; i < count; ++i) {
    OriginalEntry& entry = entries_[i];
    if (entry.size == 0) {
      entry.placed = true;
      continue;
    }
    // The first test keeps the subtraction from wrapping below zero. In a table of 10 values, an
    // entry starting at block 8 with 3 blocks fails, since only 2 remain.
    if (entry.first_block > value_count || entry.blocks > value_count - entry.first_block) {
      if (unplaced_.empty()) {
        unplaced_ = "the blocks of entry #" + std::to_string(i) + " run past its block-length table";
      }
      continue;
    }
    entry.stored = lengths.StoredBytes(entry.first_block, entry.blocks);
    entry.placed = entry.data_offset >= data_start_ && entry.data_offset <= file_length_ &&
                   entry.stored <= file_length_ - entry.data_offset;
    // Only the first misfit is described, though each entry gets its own placed flag.
    if (!entry.placed && unplaced_.empty()) {
      unplaced_ = "the stored bytes of entry #" + std::to_string(i) + " run past the end of the file";
    }
  }
  // Both passes need the placed and stored fields set above. They only ever set the shared flag,
  // so an overlap in either the table or the data is enough.
  MarkShared(false);
  MarkShared(true);
  return true;
}

void OriginalLayout::MarkShared(bool in_data) {
  struct Span {
    std::uint64_t start;
    std::uint64_t end;
    std::size_t entry;
  };
  std::vector<Span> spans;
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    const OriginalEntry& entry = entries_[i];
    if (entry.size == 0 || !entry.placed) continue;
    spans.push_back(in_data ? Span{entry.data_offset, entry.data_offset + entry.stored, i}
                            : Span{entry.first_block, entry.first_block + entry.blocks, i});
  }
  // After sorting, each span is compared with the one reaching furthest, not merely with its
  // predecessor. Given 0–10, 2–4 and 6–8, the third overlaps the first although it misses the
  // second. Spans that only touch, such as 0–10 and 10–12, are not shared.
  std::sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) { return a.start < b.start; });
  std::uint64_t reach = 0;  // the furthest end of the spans so far
  std::size_t reaching = SIZE_MAX;  // the span that reaches it
  for (const Span& span : spans) {
    if (reaching != SIZE_MAX && span.start < reach) {
      entries_[span.entry].shared = true;
      entries_[reaching].shared = true;
    }
    if (reaching == SIZE_MAX || span.end > reach) {
      reach = span.end;
      reaching = span.entry;
    }
  }
}

}  // namespace archive_builder
