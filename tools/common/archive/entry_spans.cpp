/*
 * Cuts a large entry into records of whole blocks, finding each span's place in the file from the
 * block-length table. BlockLengths keeps running totals at sampled blocks, and EntrySpans takes
 * differences of them in At(). EntrySpans points at the table without owning it, so the table must
 * outlive the spans.
 */
#include "tools/common/archive/entry_spans.h"

#include <algorithm>

#include "psarc/format.h"

namespace host {

BlockLengths::BlockLengths(std::vector<std::uint16_t> values, std::uint32_t block_size)
    : values_(std::move(values)), block_size_(block_size) {
  sums_.reserve(static_cast<std::size_t>(values_.size() / kSampleBlocks + 1));
  std::uint64_t total = 0;
  for (std::uint64_t k = 0; k < values_.size(); ++k) {
    if (k % kSampleBlocks == 0) sums_.push_back(total);
    total += Stored(k);
  }
  // Before(Count()) needs a total at the very end: with 128 values the loop stores those for
  // blocks 0 and 64, and this adds the one for 128. An empty table gets its single 0 here.
  if (values_.size() % kSampleBlocks == 0) sums_.push_back(total);
}

std::uint64_t BlockLengths::Before(std::uint64_t block) const {
  const std::uint64_t sample = block / kSampleBlocks;
  std::uint64_t total = sums_[static_cast<std::size_t>(sample)];
  for (std::uint64_t k = sample * kSampleBlocks; k < block; ++k) total += Stored(k);
  return total;
}

EntrySpans::EntrySpans(const ArchiveEntryRecord& entry, const BlockLengths& lengths,
                       std::uint32_t span_blocks)
    : entry_(entry) {
  const std::uint32_t block_size = lengths.BlockSize();
  if (block_size == 0 || span_blocks == 0 || entry.size == 0) return;
  const std::uint64_t block_count = psarc::BlockCount(entry.size, block_size);
  // The first test keeps the subtraction from wrapping.
  if (entry.first_block > lengths.Count() || block_count > lengths.Count() - entry.first_block) {
    return;
  }
  if (lengths.StoredBytes(entry.first_block, block_count) != entry.stored_size) return;
  // Rounds up: 10 blocks in spans of 4 make 3 spans, the last of 2 blocks.
  const std::uint64_t count = (block_count + span_blocks - 1) / span_blocks;
  if (count > SIZE_MAX) return;
  lengths_ = &lengths;
  span_blocks_ = span_blocks;
  block_count_ = block_count;
  count_ = static_cast<std::size_t>(count);
}

ArchiveEntryRecord EntrySpans::At(std::size_t k) const {
  if (lengths_ == nullptr) return entry_;
  const std::uint32_t block_size = lengths_->BlockSize();
  const std::uint64_t first = std::uint64_t{k} * span_blocks_;
  // `k` must be below Count(), or this subtraction wraps.
  const std::uint64_t count = std::min<std::uint64_t>(span_blocks_, block_count_ - first);
  ArchiveEntryRecord span = entry_;
  span.first_block = static_cast<std::uint32_t>(entry_.first_block + first);
  // The entry's last block may decode to less than a full one: for 150000 bytes in blocks of
  // 65536, block 2 yields 18928.
  span.size = std::min<std::uint64_t>(entry_.size - first * block_size, count * block_size);
  span.data_offset = entry_.data_offset + lengths_->StoredBytes(entry_.first_block, first);
  span.stored_size = lengths_->StoredBytes(span.first_block, count);
  return span;
}

}  // namespace host
