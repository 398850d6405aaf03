#include "tools/psarc-host/console/run_summary.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct SummaryCase {
  host::RunCounts counts;
  bool testing;
  double seconds;
  const char* line;
};

class SummaryLineTest : public ::testing::TestWithParam<SummaryCase> {};

TEST_P(SummaryLineTest, SaysWhatBecameOfTheEntries) {
  const SummaryCase& c = GetParam();
  EXPECT_EQ(host::SummaryLine(c.counts, c.testing, c.seconds), c.line);
}

INSTANTIATE_TEST_SUITE_P(
    Runs, SummaryLineTest,
    ::testing::Values(
        SummaryCase{{24, 1, 2, 3, 443500}, false, 0.123,
                    "24 files written, 443500 bytes, 1 renamed, 2 skipped, 3 failed, 0.12 s"},
        SummaryCase{{1, 0, 0, 0, 1}, false, 2, "1 file written, 1 byte, 0 renamed, 0 skipped, 0 failed, 2.00 s"},
        // Past 4 GiB, as a 32-bit host counts too.
        SummaryCase{{2, 0, 0, 0, 5000000000}, false, 61.5,
                    "2 files written, 5000000000 bytes, 0 renamed, 0 skipped, 0 failed, 61.50 s"},
        SummaryCase{{24, 0, 0, 0, 443500}, true, 0.1, "24 entries tested, 443500 bytes, 0 failed, 0.10 s: OK"},
        SummaryCase{{1, 0, 0, 1, 10}, true, 0.1, "1 entry tested, 10 bytes, 1 failed, 0.10 s"},
        // A pattern that selected nothing fails the run (status 1), so the line says no OK.
        SummaryCase{{1, 0, 0, 0, 10, 1}, true, 0.1, "1 entry tested, 10 bytes, 0 failed, 0.10 s"}));

}  // namespace
