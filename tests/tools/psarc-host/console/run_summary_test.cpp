/*
 * Pins the exact wording of the messages that close a run. One table feeds host::SummaryLine with
 * counts for extracting and for testing runs; a separate test grows one RunCounts step by step
 * through host::KeptUnaskedLine. Both compare whole strings, so a change in wording, order or
 * plural has to be made here too.
 */
#include "tools/psarc-host/console/run_summary.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct SummaryCase {
  // Filled by position: written, renamed, replaced, skipped, failed, bytes, patterns that selected
  // nothing, unchanged. The printed line has another order, with unchanged before skipped. Values
  // left off the end are zero.
  host::RunCounts counts;
  // True gives the shorter line for tested entries, which ends in a verdict.
  bool testing;
  // Printed with two decimals, so 0.123 becomes 0.12.
  double seconds;
  const char* line;
  // Last and defaulted, so that cases can leave it out; when empty, the line has no "into" part.
  const char* folder = "";
};

class SummaryLineTest : public ::testing::TestWithParam<SummaryCase> {};

TEST_P(SummaryLineTest, SaysWhatBecameOfTheEntries) {
  const SummaryCase& c = GetParam();
  EXPECT_EQ(host::SummaryLine(c.counts, c.testing, c.seconds, c.folder), c.line);
}

INSTANTIATE_TEST_SUITE_P(
    Runs, SummaryLineTest,
    ::testing::Values(
        SummaryCase{{24, 1, 4, 2, 3, 443500}, false, 0.123,
                    "24 files written, 443500 bytes, 1 renamed, 4 replaced, 0 unchanged, 2 skipped, 3 failed, 0.12 s"},
        SummaryCase{{1, 0, 0, 0, 0, 1}, false, 2,
                    "1 file written, 1 byte, 0 renamed, 0 replaced, 0 unchanged, 0 skipped, 0 failed, 2.00 s"},
        // Past 4 GiB, as a 32-bit host counts too.
        SummaryCase{{2, 0, 0, 0, 0, 5000000000}, false, 61.5,
                    "2 files written, 5000000000 bytes, 0 renamed, 0 replaced, 0 unchanged, 0 skipped, 0 failed, 61.50 s"},
        // Without DIR the folder named after the archive is told.
        SummaryCase{{3, 0, 0, 0, 0, 30}, false, 0.5,
                    "3 files written into \"toolkit\", 30 bytes, 0 renamed, 0 replaced, 0 unchanged, 0 skipped, 0 failed, 0.50 s",
                    "toolkit"},
        SummaryCase{{0, 0, 0, 0, 0, 0}, false, 0,
                    "0 files written, 0 bytes, 0 renamed, 0 replaced, 0 unchanged, 0 skipped, 0 failed, 0.00 s"},
        // A second run over files left as they were: nothing written, everything unchanged.
        SummaryCase{{1, 0, 0, 2, 0, 30, 0, 21}, false, 0.25,
                    "1 file written, 30 bytes, 0 renamed, 0 replaced, 21 unchanged, 2 skipped, 0 failed, 0.25 s"},
        SummaryCase{{24, 0, 0, 0, 0, 443500}, true, 0.1, "24 entries tested, 443500 bytes, 0 failed, 0.10 s: OK"},
        SummaryCase{{0, 0, 0, 0, 0, 0}, true, 0, "0 entries tested, 0 bytes, 0 failed, 0.00 s: OK"},
        SummaryCase{{1, 0, 0, 0, 1, 10}, true, 0.1, "1 entry tested, 10 bytes, 1 failed, 0.10 s: FAILED"},
        // A pattern that selected nothing fails the run (status 1): the verdict is FAILED.
        SummaryCase{{1, 0, 0, 0, 0, 10, 1}, true, 0.1, "1 entry tested, 10 bytes, 0 failed, 0.10 s: FAILED"}));

TEST(KeptUnaskedLineTest, NamesTheFirstFileKeptAndHowToChooseOtherwise) {
  host::RunCounts counts;
  // Fresh counts hold no kept file, and the line is then empty.
  EXPECT_EQ(host::KeptUnaskedLine(counts), "");
  counts.kept_unasked = 1;
  counts.first_kept_unasked = "songs/arr/lead.xml";
  EXPECT_EQ(host::KeptUnaskedLine(counts),
            "kept 1 file that was there before and differs from its entry "
            "(\"songs/arr/lead.xml\"): --overwrite (-y) replaces such files, --skip-existing "
            "keeps them without this line");
  // The first name stays from the step before; of 3 files one is named, which leaves "2 more".
  counts.kept_unasked = 3;
  EXPECT_EQ(host::KeptUnaskedLine(counts),
            "kept 3 files that were there before and differ from their entries "
            "(\"songs/arr/lead.xml\" and 2 more): --overwrite (-y) replaces such files, "
            "--skip-existing keeps them without this line");
}

}  // namespace
