/*
 * Build walks the block table once and writes the running total before block 0, 64, 128 and so on;
 * Of then subtracts two results of Before. Build must succeed first, and the table must outlive
 * this object, which keeps its address. Queries are const yet move the cached last total.
 */
#include "psarc/stored_length_sums.h"

#include <algorithm>
#include <cstring>

namespace psarc {
namespace {

std::uint64_t StoredLength(const BlockTable& table, std::uint64_t index) {
  const std::uint32_t value = table.Value(static_cast<std::uint32_t>(index));
  // A stored value of 0 means a block kept at full block size.
  return value == 0 ? table.block_size : value;
}

}  // namespace

bool StoredLengthSums::Build(const BlockTable& table) {
  const std::uint64_t count = table.Count();
  const std::uint64_t samples = count / kSampleBlocks + 1;
  if (samples > UINT32_MAX / sizeof(std::uint64_t)) return false;
  if (totals_.Allocate(static_cast<std::uint32_t>(samples * sizeof(std::uint64_t))) == nullptr) {
    return false;
  }
  table_ = &table;
  count_ = count;
  last_end_ = 0;
  last_total_ = 0;
  std::uint64_t total = 0;
  for (std::uint64_t k = 0; k < count; ++k) {
    if (k % kSampleBlocks == 0) {
      std::memcpy(totals_.bytes + (k / kSampleBlocks) * sizeof total, &total, sizeof total);
    }
    total += StoredLength(table, k);
  }
  // With 64 blocks the loop fills sample 0 alone, yet Before(64) reads sample 1.
  if (count % kSampleBlocks == 0) {
    std::memcpy(totals_.bytes + (count / kSampleBlocks) * sizeof total, &total, sizeof total);
  }
  return true;
}

std::uint64_t StoredLengthSums::Before(std::uint64_t index) const {
  const std::uint64_t end = std::min(index, count_);
  const std::uint64_t sample = end / kSampleBlocks;
  std::uint64_t from = sample * kSampleBlocks;
  std::uint64_t total;
  // For end 130, a cached end of 129 leaves one step; one of 100 restarts from sample 128.
  if (last_end_ >= from && last_end_ <= end) {
    from = last_end_;
    total = last_total_;
  } else {
    std::memcpy(&total, totals_.bytes + sample * sizeof total, sizeof total);
  }
  for (std::uint64_t k = from; k < end; ++k) total += StoredLength(*table_, k);
  last_end_ = end;
  last_total_ = total;
  return total;
}

std::uint64_t StoredLengthSums::Of(std::uint64_t first, std::uint64_t block_count) const {
  // Saturates instead of wrapping; Before then clamps to the table's block count.
  const std::uint64_t end = block_count > UINT64_MAX - first ? UINT64_MAX : first + block_count;
  // The entry's start first: it is where the entry before ended, and the walk goes on from it.
  const std::uint64_t before_first = Before(first);
  return Before(end) - before_first;
}

}  // namespace psarc
