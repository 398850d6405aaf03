#pragma once

#include <cstddef>
#include <cstdint>

// Whether a block's bytes look random (already compressed: gzip, PNG, JPEG, media), judged by the
// spread of the values of at least 16,384 bytes an odd step apart: deflate shrinks such a block
// by nothing or next to nothing, and trying it costs as much as compressing text. A block under
// 16 KiB is never judged.
namespace archive_builder {

// True where the bytes sampled carry more than 7.9 bits a byte.
bool LooksRandom(const std::uint8_t* bytes, std::size_t count);

}  // namespace archive_builder
