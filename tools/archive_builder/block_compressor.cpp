#include "tools/archive_builder/block_compressor.h"

#include <libdeflate.h>

#include <new>

namespace archive_builder {

BlockCompressor::BlockCompressor(int level) : compressor_(libdeflate_alloc_compressor(level)) {
  if (compressor_ == nullptr) throw std::bad_alloc();
}

BlockCompressor::~BlockCompressor() { libdeflate_free_compressor(compressor_); }

std::size_t BlockCompressor::Compress(const std::uint8_t* in, std::size_t count,
                                      std::uint8_t* out, std::size_t room) {
  return libdeflate_zlib_compress(compressor_, in, count, out, room);
}

std::size_t BlockCompressor::CompressShorter(const std::uint8_t* in, std::size_t count,
                                             std::uint8_t* out) {
  // A stream of zero bytes still takes six; libdeflate answers 0 when the room is too small.
  if (count == 0) return 0;
  return Compress(in, count, out, count - 1);
}

}  // namespace archive_builder
