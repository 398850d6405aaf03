/*
 * Checks what callers of Cbuffer rely on: no memory when new or released, a usable pointer for
 * zero bytes, and zeroed bytes on each Allocate.
 */
#include "memory/cbuffer.h"

#include <gtest/gtest.h>

#include <algorithm>

TEST(CbufferTest, NewBufferOwnsNothing) {
  Cbuffer buffer;
  EXPECT_EQ(buffer.bytes, nullptr);
  EXPECT_EQ(buffer.length, 0u);
}

TEST(CbufferTest, AllocateZeroGivesNonNullPointerToNoBytes) {
  Cbuffer buffer;
  EXPECT_NE(buffer.Allocate(0), nullptr);
  EXPECT_EQ(buffer.length, 0u);
}

TEST(CbufferTest, AllocateAgainGivesFreshZeroBytes) {
  Cbuffer buffer;
  std::uint8_t* first = buffer.Allocate(64);
  ASSERT_NE(first, nullptr);
  // Dirties the first block, so the zero check below would catch a second Allocate that reused it
  // uncleared.
  std::fill(first, first + 64, 0xAB);
  std::uint8_t* second = buffer.Allocate(128);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(buffer.length, 128u);
  EXPECT_TRUE(std::all_of(second, second + 128, [](std::uint8_t b) { return b == 0; }));
}

TEST(CbufferTest, ReleaseEmptiesTheBuffer) {
  Cbuffer buffer;
  ASSERT_NE(buffer.Allocate(16), nullptr);
  buffer.Release();
  EXPECT_EQ(buffer.bytes, nullptr);
  EXPECT_EQ(buffer.length, 0u);
}
