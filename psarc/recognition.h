#pragma once

#include <cstdint>

namespace psarc {

// True for the header of a PSARC archive with zlib blocks, 30-byte table-of-contents entries and
// 65536-byte blocks. Reads the first 28 bytes of `header` only.
bool IsReadablePsarcHeader(const std::uint8_t* header);

}  // namespace psarc
