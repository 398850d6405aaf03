/*
 * Measures and encodes the bytes that open an archive: header, table of contents, then block-size
 * table, with every number big-endian. HeadLength is the sum the other two build on: TocLengthFor
 * fits it to the header's 32-bit field, and EncodeHead sizes its buffer by it. No state is kept
 * between calls.
 */
#include "tools/archive_builder/archive_head.h"

#include <algorithm>

namespace archive_builder {
namespace {

using psarc::kAcceptedTocEntrySize;
using psarc::kArchiveFlagsOffset;
using psarc::kBlockSizeOffset;
using psarc::kCompressionOffset;
using psarc::kFormatVersionOffset;
using psarc::kHeaderSize;
using psarc::kMagicOffset;
using psarc::kTocEntryCountOffset;
using psarc::kTocEntrySizeOffset;
using psarc::kTocLengthOffset;

constexpr unsigned kBlockValueWidth = psarc::BlockSizeValueWidth(kBlockSize);

// Writes the low `width` bytes of `value`, highest first; anything above them is dropped without
// notice. With width 5, 0x0102030405 is shifted by 32, 24, 16, 8 and 0 and lands as 01 02 03 04
// 05.
void PutBe(std::uint8_t* at, std::uint64_t value, unsigned width) {
  for (unsigned i = 0; i < width; ++i) at[i] = static_cast<std::uint8_t>(value >> (8 * (width - 1 - i)));
}

}  // namespace

std::uint64_t HeadLength(std::uint64_t entry_count, std::uint64_t block_count) {
  return kHeaderSize + kAcceptedTocEntrySize * entry_count + kBlockValueWidth * block_count;
}

bool TocLengthFor(std::uint64_t entry_count, std::uint64_t block_count, const ArchiveOptions& options,
                  std::uint32_t* toc_length) {
  // Counts far beyond any tree keep the sum below 64-bit overflow; the 32-bit check decides.
  if (entry_count > UINT32_MAX || block_count > UINT32_MAX) return false;
  std::uint64_t length = HeadLength(entry_count, block_count);
  // The sum includes the header, so this cannot wrap below zero.
  if (!options.toc_length_counts_header) length -= kHeaderSize;
  if (length > UINT32_MAX) return false;
  *toc_length = static_cast<std::uint32_t>(length);
  return true;
}

std::vector<std::uint8_t> EncodeHead(const std::vector<TocEntry>& toc,
                                     const std::vector<std::uint32_t>& block_values,
                                     const ArchiveOptions& options) {
  std::uint32_t toc_length = 0;
  // The result is not looked at: counts that do not fit would leave 0 in the header's length
  // field, hence the caller's check beforehand.
  TocLengthFor(toc.size(), block_values.size(), options, &toc_length);
  std::vector<std::uint8_t> head(HeadLength(toc.size(), block_values.size()), 0);
  std::copy(std::begin(psarc::kMagic), std::end(psarc::kMagic), head.begin() + kMagicOffset);
  PutBe(&head[kFormatVersionOffset], options.format_version, 4);
  std::copy(std::begin(psarc::kCompressionZlib), std::end(psarc::kCompressionZlib), head.begin() + kCompressionOffset);
  PutBe(&head[kTocLengthOffset], toc_length, 4);
  PutBe(&head[kTocEntrySizeOffset], kAcceptedTocEntrySize, 4);
  PutBe(&head[kTocEntryCountOffset], toc.size(), 4);
  PutBe(&head[kBlockSizeOffset], kBlockSize, 4);
  PutBe(&head[kArchiveFlagsOffset], options.archive_flags, 4);

  std::uint8_t* entry = head.data() + kHeaderSize;
  for (const TocEntry& item : toc) {
    std::copy(item.name_digest.begin(), item.name_digest.end(), entry + psarc::kTocNameDigestOffset);
    PutBe(entry + psarc::kTocFirstBlockOffset, item.first_block, 4);
    PutBe(entry + psarc::kTocSizeOffset, item.size, 5);
    PutBe(entry + psarc::kTocDataOffsetOffset, item.data_offset, 5);
    entry += kAcceptedTocEntrySize;
  }
  // `entry` has moved past the last table entry by now, which is where the block-size table
  // begins.
  for (const std::uint32_t value : block_values) {
    PutBe(entry, value, kBlockValueWidth);
    entry += kBlockValueWidth;
  }
  return head;
}

}  // namespace archive_builder
