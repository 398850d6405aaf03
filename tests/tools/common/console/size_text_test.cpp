/*
 * Checks how byte counts and shares of a whole are turned into short text, with one table of exact
 * strings for sizes and a few direct calls for percentages.
 */
#include "tools/common/console/size_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

struct SizeCase {
  std::uint64_t bytes;
  const char* text;
};

class HumanSizeTest : public ::testing::TestWithParam<SizeCase> {};

TEST_P(HumanSizeTest, ShowsSizesAsLsDoes) {
  EXPECT_EQ(host::HumanSize(GetParam().bytes), GetParam().text) << GetParam().bytes;
}

// 10188 / 1024 is about 9.949 and shows as 9.9K; 10189 / 1024 is about 9.9502, rounds to 10.0 and
// drops its decimal.
INSTANTIATE_TEST_SUITE_P(
    Sizes, HumanSizeTest,
    ::testing::Values(SizeCase{0, "0"}, SizeCase{1023, "1023"}, SizeCase{1024, "1.0K"},
                      SizeCase{1536, "1.5K"}, SizeCase{10188, "9.9K"}, SizeCase{10189, "10K"},
                      SizeCase{1047552, "1023K"},
                      // Rounded up to a whole 1024 of its unit, it moves to the next unit.
                      SizeCase{1048575, "1.0M"}, SizeCase{std::uint64_t{4} << 30, "4.0G"},
                      SizeCase{std::uint64_t{3} << 40, "3.0T"},
                      SizeCase{UINT64_MAX, "16E"}));

// A part above the whole is not capped: 300 of 200 gives 150.0 %.
TEST(PercentTextTest, GivesOneDecimalAndNothingForAZeroWhole) {
  EXPECT_EQ(host::PercentText(1, 3), "33.3 %");
  EXPECT_EQ(host::PercentText(5, 0), "");
  EXPECT_EQ(host::PercentText(300, 200), "150.0 %");
}

}  // namespace
