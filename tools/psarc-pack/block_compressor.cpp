/*
 * Holds one libdeflate compressor from constructor to destructor and passes blocks through it;
 * CompressShorter turns the result into the choice between keeping a stream and storing the block
 * raw.
 */
#include "tools/psarc-pack/block_compressor.h"

#include <libdeflate.h>

#include <new>

#include "tools/psarc-pack/random_looking_block.h"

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
  // Stored raw untried: compressing it would not pay for its time.
  if (LooksRandom(in, count)) return 0;
  // With worst-case room, a 0 for lack of space does not arise, so the length compared below is
  // the stream's real one.
  const std::size_t length = Compress(in, count, out, RoomFor(count));
  return length < count ? length : 0;
}

std::size_t BlockCompressor::RoomFor(std::size_t count) {
  // A null compressor asks for a bound that holds at every level, so no instance is needed.
  return libdeflate_zlib_compress_bound(nullptr, count);
}

}  // namespace archive_builder
