#pragma once

#include <cstdint>
#include <cstring>

#include "memory/cbuffer.h"

// One archive's block-size table, as a listing built it: the stored length of every block.
// Never changed once its listing has handed it to the registry.
struct BlockTable {
  std::uint32_t block_size = 0;  // decoded bytes per block
  Cbuffer sizes;                 // 32-bit stored lengths in machine order; 0 = full raw block

  std::uint32_t Count() const { return sizes.length / 4; }
  std::uint32_t Value(std::uint32_t index) const {
    std::uint32_t value;
    std::memcpy(&value, sizes.bytes + static_cast<std::size_t>(index) * 4, sizeof value);
    return value;
  }
  // Stored bytes of `block_count` blocks from `first`, counting only blocks inside the table.
  std::uint64_t StoredLength(std::uint64_t first, std::uint64_t block_count) const {
    std::uint64_t sum = 0;
    for (std::uint64_t k = first; k < Count() && k - first < block_count; ++k) {
      const std::uint32_t value = Value(static_cast<std::uint32_t>(k));
      sum += value == 0 ? block_size : value;
    }
    return sum;
  }
};
