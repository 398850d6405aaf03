// The output plan's memory, measured by the heap of this test program.

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "tests/support/allocation_failures.h"
#include "tools/common/output/output_plan.h"

namespace {

// 255 bytes: 123 one-letter folders, the first four spelling `number` so that no two names
// share a folder below the fourth, then the file.
std::string DeepName(std::size_t number) {
  std::string name;
  for (std::size_t level = 0; level < 123; ++level) {
    std::size_t letter = level;
    if (level < 4) {
      letter = number;
      for (std::size_t digit = level; digit > 0; --digit) letter /= 26;
    }
    name += static_cast<char>('a' + letter % 26);
    name += '/';
  }
  return name + "entry.bin";
}

// Guards against keeping every folder path of every name as a string of its own, which made
// these 5 MB of names take about 490 MB of heap before a file was written.
TEST(OutputPlanMemoryTest, DeepNamesCostTheirBytesNotTheirFolderPathsAtEveryLevel) {
  constexpr std::size_t kNames = 20000;
  std::vector<std::string> names;
  std::vector<std::size_t> indices;
  for (std::size_t i = 0; i < kNames; ++i) {
    names.push_back(DeepName(i));
    indices.push_back(i + 1);
  }
  names.push_back(names[0]);
  indices.push_back(kNames + 1);
  ASSERT_EQ(names[kNames - 1].size(), 255u);

  testing_support::ResetPeakHeapBytes();
  const std::vector<host::PlannedPath> plan = host::PlanOutputPaths(names, indices, false);
  const std::size_t peak = testing_support::PeakHeapBytes();
  EXPECT_LT(peak, std::size_t{64} << 20) << peak << " bytes at the peak";

  ASSERT_EQ(plan.size(), names.size());
  EXPECT_EQ(plan[0].relative, names[0]);
  EXPECT_EQ(plan[kNames - 1].relative, names[kNames - 1]);
  EXPECT_FALSE(host::IsRenamed(plan[kNames - 1]));
  EXPECT_EQ(plan[kNames].relative, names[0].substr(0, 246) + "entry (2).bin");
  EXPECT_TRUE(plan[kNames].moved_aside);
}

}  // namespace
