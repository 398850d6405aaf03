#pragma once

#include <cstddef>
#include <cstdint>

struct libdeflate_compressor;

// libdeflate's zlib compressor for the blocks psarc-pack writes: faster than zlib at the same
// level, and at least as small. One per thread; it is not shared.
namespace archive_builder {

class BlockCompressor {
 public:
  // `level` as zlib counts it, 0 to 9. Throws std::bad_alloc when libdeflate has no memory.
  explicit BlockCompressor(int level);
  BlockCompressor(const BlockCompressor&) = delete;
  BlockCompressor& operator=(const BlockCompressor&) = delete;
  ~BlockCompressor();

  // The zlib stream of `count` bytes into `out`, or 0 when it needs more than `room` bytes.
  std::size_t Compress(const std::uint8_t* in, std::size_t count, std::uint8_t* out,
                       std::size_t room);

  // The stream only where it is strictly shorter than the block (`out` has RoomFor(count)
  // bytes); 0 where the block is to be stored raw, as readers expect of a block that compressing
  // would not shrink, and of one whose bytes look random, which is not tried.
  std::size_t CompressShorter(const std::uint8_t* in, std::size_t count, std::uint8_t* out);

  // The room a stream of `count` bytes may need. libdeflate gives up on a stream that would
  // come within a few bytes of the room's end, so a room of count - 1 bytes would store raw some
  // blocks that compress to a byte or two less than their length.
  static std::size_t RoomFor(std::size_t count);

 private:
  libdeflate_compressor* compressor_;
};

}  // namespace archive_builder
