/*
 * Pins the byte-level helpers of the format: the big-endian readers of 2 to 5 bytes, the width of
 * a block table value, and the rounding of a size up to whole blocks.
 */
#include "psarc/format.h"

#include <gtest/gtest.h>

namespace {

TEST(FormatTest, BigEndianReadersOfEveryWidth) {
  const std::uint8_t bytes[] = {0x01, 0x02, 0x03, 0x04, 0x05};
  EXPECT_EQ(psarc::ReadBe16(bytes), 0x0102u);
  EXPECT_EQ(psarc::ReadBe24(bytes), 0x010203u);
  EXPECT_EQ(psarc::ReadBe32(bytes), 0x01020304u);
  EXPECT_EQ(psarc::ReadBe40(bytes), 0x0102030405ull);
}

TEST(FormatTest, ValueWidthFollowsTheBlockSize) {
  struct Case {
    std::uint32_t block_size;
    unsigned width;
  };
  // Each width is tried at the last block size it covers and one past it: 65536 still takes 2
  // bytes, 65537 takes 3.
  for (const Case c : {Case{1, 2}, Case{65536, 2}, Case{65537, 3}, Case{16777216, 3},
                       Case{16777217, 4}, Case{0xFFFFFFFF, 4}}) {
    EXPECT_EQ(psarc::BlockSizeValueWidth(c.block_size), c.width) << c.block_size;
  }
}

TEST(FormatTest, BlockCountRoundsUp) {
  EXPECT_EQ(psarc::BlockCount(0, 65536), 0u);
  EXPECT_EQ(psarc::BlockCount(1, 65536), 1u);
  EXPECT_EQ(psarc::BlockCount(65536, 65536), 1u);
  EXPECT_EQ(psarc::BlockCount(65537, 65536), 2u);
  EXPECT_EQ(psarc::BlockCount(3 * 65536 + 5, 65536), 4u);
}

}  // namespace
