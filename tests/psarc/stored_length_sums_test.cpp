#include "psarc/stored_length_sums.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "psarc/format.h"

namespace {

constexpr std::uint32_t kBlock = psarc::kAcceptedBlockSize;

struct SumCase {
  std::uint64_t first;
  std::uint64_t block_count;
  std::uint64_t expected;
};

class StoredLengthSumsTest : public ::testing::TestWithParam<SumCase> {};

// Values: a full raw block (0 = 65536 bytes), then 1000, 20 and 5 stored bytes.
TEST_P(StoredLengthSumsTest, CountsOnlyTheBlocksInsideTheTable) {
  BlockTable table;
  table.block_size = kBlock;
  const std::uint32_t values[] = {0, 1000, 20, 5};
  ASSERT_NE(table.sizes.Allocate(sizeof values), nullptr);
  std::memcpy(table.sizes.bytes, values, sizeof values);
  psarc::StoredLengthSums sums;
  ASSERT_TRUE(sums.Build(table));
  const SumCase& c = GetParam();
  EXPECT_EQ(sums.Of(c.first, c.block_count), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Ranges, StoredLengthSumsTest,
    ::testing::Values(SumCase{0, 0, 0}, SumCase{0, 1, kBlock}, SumCase{1, 2, 1020},
                      SumCase{0, 4, kBlock + 1025}, SumCase{2, 5, 25},  // runs past the table
                      SumCase{4, 1, 0}, SumCase{10, 3, 0},             // starts past it
                      SumCase{1, std::uint64_t{1} << 40, 1025},
                      SumCase{0xFFFFFFFFu, UINT64_MAX, 0}));

// Totals are kept at every 64th block only: ranges that begin and end anywhere, across and
// inside the kept totals, sum as the values do one by one.
TEST(StoredLengthSumsTest, RangesAcrossTheKeptTotalsSumAsTheValues) {
  std::mt19937 random(1219);
  std::vector<std::uint32_t> values(1000);
  for (std::uint32_t& value : values) value = random() % 5 == 0 ? 0 : 1 + random() % (kBlock - 1);
  BlockTable table;
  table.block_size = kBlock;
  ASSERT_NE(table.sizes.Allocate(static_cast<std::uint32_t>(values.size() * 4)), nullptr);
  std::memcpy(table.sizes.bytes, values.data(), values.size() * 4);
  psarc::StoredLengthSums sums;
  ASSERT_TRUE(sums.Build(table));
  for (int round = 0; round < 2000; ++round) {
    const std::uint64_t first = random() % 1100;
    const std::uint64_t count = random() % 400;
    std::uint64_t expected = 0;
    for (std::uint64_t k = first; k < first + count && k < values.size(); ++k) {
      expected += values[k] == 0 ? kBlock : values[k];
    }
    ASSERT_EQ(sums.Of(first, count), expected) << first << " + " << count;
  }
}

// A listing asks for its entries in table order, each from the block where the one before
// ended, now and then going back to a block already counted: every answer sums as the values.
TEST(StoredLengthSumsTest, EntriesAskedInTableOrderSumAsTheValues) {
  std::mt19937 random(2712);
  std::vector<std::uint32_t> values(5000);
  for (std::uint32_t& value : values) value = random() % 7 == 0 ? 0 : 1 + random() % 65535;
  BlockTable table;
  table.block_size = 65536;
  ASSERT_NE(table.sizes.Allocate(static_cast<std::uint32_t>(values.size() * 4)), nullptr);
  std::memcpy(table.sizes.bytes, values.data(), values.size() * 4);
  psarc::StoredLengthSums sums;
  ASSERT_TRUE(sums.Build(table));
  std::uint64_t first = 0;
  while (first < values.size() + 10) {
    const std::uint64_t count = random() % 3 == 0 ? random() % 150 : random() % 3;
    std::uint64_t expected = 0;
    for (std::uint64_t k = first; k < first + count && k < values.size(); ++k) {
      expected += values[k] == 0 ? 65536 : values[k];
    }
    ASSERT_EQ(sums.Of(first, count), expected) << first << " + " << count;
    // Entries that share blocks start again where an earlier one did.
    first = random() % 10 == 0 && first > 5 ? first - 5 : first + count;
  }
}

}  // namespace
