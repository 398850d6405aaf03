/*
 * Checks the judgement that saves compressing blocks that look random, first alone and then
 * through BlockCompressor, which acts on it. Generated inputs cover noise, text, zeros and
 * mixtures, including data that is noisy only at a fixed spacing. A wrong "random" costs size,
 * because the block is then stored raw without a try.
 */
#include "tools/psarc-pack/random_looking_block.h"

#include <gtest/gtest.h>

#include <string>

#include "tools/archive_builder/archive_builder.h"
#include "tools/psarc-pack/block_compressor.h"

namespace {

using archive_builder::Bytes;

// Repeats one line until count bytes are reached, cutting the last repeat where it falls, so the
// text is very regular and deflates to a small part of its size.
Bytes Text(std::size_t count) {
  const std::string line = "the quick brown fox jumps over the lazy dog 0123456789\n";
  Bytes text;
  while (text.size() < count) text.push_back(static_cast<std::uint8_t>(line[text.size() % line.size()]));
  return text;
}

// Little-endian 32-bit values whose low byte is noise and whose other bytes barely move, as
// pixels with one noisy channel or small counters are: deflate shrinks them well.
Bytes NoisyLowBytes(std::size_t count) {
  // One noise byte serves each 4-byte value, so count must be a multiple of 4. For 65536 bytes
  // that is 16384 values, and i >> 12 steps from 0 to 3 over them.
  const Bytes noise = archive_builder::NoiseBytes(count / 4, 9);
  Bytes bytes;
  for (std::size_t i = 0; bytes.size() < count; ++i) {
    bytes.push_back(noise[i]);
    bytes.push_back(static_cast<std::uint8_t>(i >> 12));
    bytes.push_back(0);
    bytes.push_back(0xFF);
  }
  return bytes;
}

// The first half is noise and the second zeros, so a judgement from the beginning alone would call
// it random.
Bytes HalfNoise(std::size_t count) {
  Bytes bytes = archive_builder::NoiseBytes(count / 2, 7);
  bytes.resize(count, 0);
  return bytes;
}

TEST(RandomLookingBlockTest, OnlyBlocksOfRandomLookingBytesAreJudgedRandom) {
  constexpr std::size_t kBlock = 64 * 1024;
  // 16384 bytes is the least that is judged; one byte fewer is never called random. The 4-byte
  // values guard against sampling at an even spacing: looking at every fourth byte could meet
  // nothing but noise, although three quarters of the block deflates well.
  const struct {
    const char* scene;
    Bytes bytes;
    bool random;
  } cases[] = {
      {"noise", archive_builder::NoiseBytes(kBlock, 3), true},
      {"noise just long enough to judge", archive_builder::NoiseBytes(16384, 4), true},
      {"noise too short to judge", archive_builder::NoiseBytes(16383, 5), false},
      {"text", Text(kBlock), false},
      {"zeros", Bytes(kBlock, 0), false},
      {"half noise, half zeros", HalfNoise(kBlock), false},
      {"the builder's patterns", archive_builder::PatternBytes(kBlock, 6), false},
      {"4-byte values with a noisy low byte", NoisyLowBytes(kBlock), false},
      {"the same at the size whose step would be 2", NoisyLowBytes(2 * 16384), false},
  };
  for (const auto& block : cases) {
    SCOPED_TRACE(block.scene);
    EXPECT_EQ(archive_builder::LooksRandom(block.bytes.data(), block.bytes.size()), block.random);
  }
}

// A random-looking block is stored raw without a try; any other is compressed when it shrinks.
TEST(RandomLookingBlockTest, CompressorStoresARandomLookingBlockRawAndCompressesText) {
  constexpr std::size_t kBlock = 64 * 1024;
  archive_builder::BlockCompressor compressor(6);
  Bytes out(archive_builder::BlockCompressor::RoomFor(kBlock));
  const Bytes noise = archive_builder::NoiseBytes(kBlock, 8);
  // 0 means no shorter form was made, and the block is to be stored raw.
  EXPECT_EQ(compressor.CompressShorter(noise.data(), noise.size(), out.data()), 0u);
  const Bytes text = Text(kBlock);
  const std::size_t length = compressor.CompressShorter(text.data(), text.size(), out.data());
  EXPECT_GT(length, 0u);
  EXPECT_LT(length, kBlock / 10);
  const Bytes values = NoisyLowBytes(kBlock);
  const std::size_t values_length = compressor.CompressShorter(values.data(), values.size(), out.data());
  EXPECT_GT(values_length, 0u);
  // Three of four bytes hardly vary, so well under half must remain; a block wrongly judged random
  // would give 0 and fail the check above.
  EXPECT_LT(values_length, kBlock / 2);
}

}  // namespace
