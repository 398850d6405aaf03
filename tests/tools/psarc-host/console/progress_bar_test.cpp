/*
 * Checks the one-line display host::ProgressLine makes for a width: it must fit, giving up fields
 * as room shrinks, and its bar must follow the bytes done. Both tests draw the same half-done
 * state.
 */
#include "tools/psarc-host/console/progress_bar.h"

#include <gtest/gtest.h>

#include <string>

namespace {

host::ProgressState HalfWay() {
  host::ProgressState state;
  state.entries_done = 4725;
  state.total_entries = 9450;
  state.bytes_done = 264ull << 20;
  state.total_bytes = 528ull << 20;
  state.rate = 123.4 * (1 << 20);
  state.seconds_left = 2;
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
    // find("") gives 0 rather than npos, so rows where everything fits must skip this check.
    if (*c.dropped != '\0') {
      EXPECT_EQ(line.find(c.dropped), std::string::npos) << c.width << ": " << line;
    }
  }
  // Width 0 counts too: only an empty line passes there.
  for (std::size_t width = 0; width < 130; ++width) {
    EXPECT_LE(host::ProgressLine(HalfWay(), width).size(), width);
  }
}

TEST(ProgressBarTest, BarFillsWithTheBytesDone) {
  const std::string line = host::ProgressLine(HalfWay(), 79);
  const std::size_t close = line.find(']');
  ASSERT_EQ(line[0], '[');
  ASSERT_NE(close, std::string::npos);
  const std::string inner = line.substr(1, close - 1);
  // The index of the first cell that is not '#' is the number filled; an odd bar rounds down, so
  // 21 cells need 10.
  EXPECT_EQ(inner.find_first_not_of('#'), inner.size() / 2) << line;
}

}  // namespace
