#include "tools/common/archive/entry_limit.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

struct LimitCase {
  std::uint64_t size;
  bool handed_over;
};

class EntryLimitTest : public ::testing::TestWithParam<LimitCase> {};

// 2 GiB - 1 bytes is the largest entry the plug-in's signed count can hand over, and still goes.
TEST_P(EntryLimitTest, LargestHandedOverIsTwoGiBLessOne) {
  ArchiveEntryRecord record{};
  record.size = GetParam().size;
  EXPECT_EQ(host::WhyNotHandedOver(record).empty(), GetParam().handed_over) << GetParam().size;
}

INSTANTIATE_TEST_SUITE_P(Sizes, EntryLimitTest,
                         ::testing::Values(LimitCase{0, true},
                                           LimitCase{(std::uint64_t{1} << 31) - 1, true},
                                           LimitCase{std::uint64_t{1} << 31, false},
                                           LimitCase{UINT64_MAX, false}));

}  // namespace
