#pragma once

#include <cstdint>

#include "memory/cbuffer.h"
#include "psarc/block_table.h"

namespace psarc {

// Running totals of a block table's stored lengths at every kSampleBlocks-th block, so that a
// listing answers every entry's stored size in a few steps however many blocks the entry
// claims, at a small fraction of the table's own memory.
class StoredLengthSums {
 public:
  static constexpr std::uint64_t kSampleBlocks = 64;

  // False when the totals' memory cannot be obtained.
  [[nodiscard]] bool Build(const BlockTable& table);

  // Stored bytes of `block_count` blocks from `first`, counting only blocks inside the table.
  std::uint64_t Of(std::uint64_t first, std::uint64_t block_count) const;

 private:
  std::uint64_t Before(std::uint64_t index) const;  // total of the values before `index`

  const BlockTable* table_ = nullptr;
  Cbuffer totals_;  // totals of 64 bits before blocks 0, kSampleBlocks, 2 * kSampleBlocks, ...
  std::uint64_t count_ = 0;
  // The last total answered and the block it ends before: a listing asks for its entries in
  // order, each beginning where the one before ended, and goes on from there.
  mutable std::uint64_t last_end_ = 0;
  mutable std::uint64_t last_total_ = 0;
};

}  // namespace psarc
