#pragma once

#include <cstdint>

#include "memory/cbuffer.h"
#include "psarc/block_table.h"

namespace psarc {

// Running totals of a block table's stored lengths, so that a listing answers every entry's
// stored size in constant time however many blocks the entry claims.
class StoredLengthSums {
 public:
  // False when the totals' memory cannot be obtained.
  [[nodiscard]] bool Build(const BlockTable& table);

  // Stored bytes of `block_count` blocks from `first`, counting only blocks inside the table.
  std::uint64_t Of(std::uint64_t first, std::uint64_t block_count) const;

 private:
  std::uint64_t Before(std::uint64_t index) const;  // total of the values before `index`

  Cbuffer totals_;  // count + 1 totals of 64 bits
  std::uint64_t count_ = 0;
};

}  // namespace psarc
