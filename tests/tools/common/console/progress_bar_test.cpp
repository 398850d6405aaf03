/*
 * Feeds fixed progress states to host::ProgressLine and checks the text that comes back: its
 * length against the width, the fields that survive as it narrows, and the fill of the bar. A
 * separate table pins down when host::TimeLeftIsKnown gives way to true.
 */
#include "tools/common/console/progress_bar.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Entries and bytes both stand at exactly one half, 4725 of 9450 and 264 of 528 MiB, which the bar
// test relies on.
host::ProgressState HalfWay() {
  host::ProgressState state;
  state.entries_done = 4725;
  state.total_entries = 9450;
  state.bytes_done = 264ull << 20;
  state.total_bytes = 528ull << 20;
  state.rate = 123.4 * (1 << 20);
  state.seconds_left = 2;
  state.estimated = true;
  return state;
}

TEST(ProgressBarTest, LineNeverExceedsTheWidthAndDropsFieldsFirst) {
  struct Case {
    std::size_t width;
    const char* kept;     // the last field still shown
    const char* dropped;  // a field that no longer fits ("" when all fit)
  };
  const Case cases[] = {
      {119, "2 s left", ""},
      {79, "2 s left", ""},
      {69, "MiB/s", "left"},
      {59, "MiB of", "MiB/s"},
      {39, "entries", "MiB of"},
      {19, "entries", "MiB"},
  };
  for (const Case& c : cases) {
    const std::string line = host::ProgressLine(HalfWay(), c.width);
    EXPECT_LE(line.size(), c.width) << line;
    EXPECT_NE(line.find(c.kept), std::string::npos) << c.width << ": " << line;
    // Searching for an empty text succeeds at position 0, so a case that drops nothing must skip
    // this check.
    if (*c.dropped != '\0') {
      EXPECT_EQ(line.find(c.dropped), std::string::npos) << c.width << ": " << line;
    }
  }
  for (std::size_t width = 0; width < 130; ++width) {
    EXPECT_LE(host::ProgressLine(HalfWay(), width).size(), width);
  }
}

// The first frames of a run give no time left: "1380 s left" after a slow first file says
// nothing of the run.
TEST(ProgressBarTest, TimeLeftOnlyAfterASecondOrOnePercent) {
  struct Case {
    double seconds;
    std::uint64_t done;
    std::uint64_t total;
    bool known;
  };
  // Of 1000000, 9999 is just under one percent and 10000 is exactly one, so at 0.9 s only the
  // latter is known; a total of 0 counts as known at once.
  const Case cases[] = {
      {0.1, 0, 1000000, false},       {0.9, 9999, 1000000, false}, {0.9, 10000, 1000000, true},
      {1.0, 0, 1000000, true},        {0.2, 0, 0, true},           {0.5, 1, 99, true},
      {0.5, 0, 5000000000ull, false}, {2.5, 0, 5000000000ull, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(host::TimeLeftIsKnown(c.seconds, c.done, c.total), c.known)
        << c.seconds << " s, " << c.done << " of " << c.total;
  }
  host::ProgressState early = HalfWay();
  early.estimated = false;
  const std::string line = host::ProgressLine(early, 119);
  EXPECT_EQ(line.find("left"), std::string::npos) << line;
  EXPECT_NE(line.find("MiB/s"), std::string::npos) << line;
}

TEST(ProgressBarTest, BarFillsWithTheBytesDone) {
  const std::string line = host::ProgressLine(HalfWay(), 79);
  const std::size_t close = line.find(']');
  ASSERT_EQ(line[0], '[');
  ASSERT_NE(close, std::string::npos);
  const std::string inner = line.substr(1, close - 1);
  // The index of the first other character is the count of leading '#', which must be half the
  // space between the brackets, rounded down.
  EXPECT_EQ(inner.find_first_not_of('#'), inner.size() / 2) << line;
}

}  // namespace
