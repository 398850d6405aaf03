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
};
