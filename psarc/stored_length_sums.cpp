#include "psarc/stored_length_sums.h"

#include <algorithm>
#include <cstring>

namespace psarc {

bool StoredLengthSums::Build(const BlockTable& table) {
  const std::uint64_t count = table.Count();
  if (count + 1 > UINT32_MAX / sizeof(std::uint64_t)) return false;
  if (totals_.Allocate(static_cast<std::uint32_t>((count + 1) * sizeof(std::uint64_t))) ==
      nullptr) {
    return false;
  }
  count_ = count;
  std::uint64_t total = 0;
  for (std::uint64_t k = 0; k < count; ++k) {
    const std::uint32_t value = table.Value(static_cast<std::uint32_t>(k));
    total += value == 0 ? table.block_size : value;
    std::memcpy(totals_.bytes + (k + 1) * sizeof total, &total, sizeof total);
  }
  return true;
}

std::uint64_t StoredLengthSums::Before(std::uint64_t index) const {
  std::uint64_t total;
  std::memcpy(&total, totals_.bytes + std::min(index, count_) * sizeof total, sizeof total);
  return total;
}

std::uint64_t StoredLengthSums::Of(std::uint64_t first, std::uint64_t block_count) const {
  const std::uint64_t end = block_count > UINT64_MAX - first ? UINT64_MAX : first + block_count;
  return Before(end) - Before(first);
}

}  // namespace psarc
