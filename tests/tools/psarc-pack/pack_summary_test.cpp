/*
 * Fills PackOutcome structs by hand and compares the lines made from them with exact text, so no
 * archive is packed and the counts need not come from a real run. The seconds are passed
 * separately and come out with two decimals. A change of wording, plural or rounding in the
 * summary has to be made here too.
 */
#include "tools/psarc-pack/pack_summary.h"

#include <gtest/gtest.h>

namespace {

TEST(PackSummaryTest, SummaryLineCountsFilesBytesAndShare) {
  archive_builder::PackOutcome outcome;
  outcome.files = 9452;
  outcome.bytes_in = 579870112;
  outcome.bytes_stored = 231001234;
  // The share is stored bytes over bytes in: 231001234 / 579870112 = 0.3984, printed as 39.8 %.
  // The second outcome stores 51 bytes for 1, so the share may pass 100 %.
  EXPECT_EQ(archive_builder::PackSummaryLine(outcome, 2.104),
            "9452 files packed, 579870112 bytes in, 231001234 bytes stored (39.8 %), 2.10 s");
  outcome.files = 1;
  outcome.bytes_in = 1;
  outcome.bytes_stored = 51;
  EXPECT_EQ(archive_builder::PackSummaryLine(outcome, 0),
            "1 file packed, 1 byte in, 51 bytes stored (5100.0 %), 0.00 s");
}

TEST(PackSummaryTest, LikeSummaryTellsUnchangedChangedAddedAndEntriesWithoutAFile) {
  archive_builder::PackOutcome outcome;
  outcome.like = true;
  outcome.files = 25;
  outcome.bytes_in = 444506;
  outcome.bytes_stored = 274696;
  // The three counts of files add up to the files packed, 23 + 1 + 1 = 25; entries without a file
  // stand apart.
  outcome.repack.unchanged = 23;
  outcome.repack.changed = 1;
  outcome.repack.added = 1;
  outcome.repack.kept = 2;
  EXPECT_EQ(archive_builder::PackSummaryLine(outcome, 0.02),
            "25 files packed (23 unchanged, 1 changed, 1 added; 2 entries without a file kept), "
            "444506 bytes in, 274696 bytes stored (61.8 %), 0.02 s");
  outcome.repack.kept = 0;
  outcome.repack.dropped = 1;
  EXPECT_EQ(archive_builder::PackSummaryLine(outcome, 0.02),
            "25 files packed (23 unchanged, 1 changed, 1 added; 1 entry without a file left out), "
            "444506 bytes in, 274696 bytes stored (61.8 %), 0.02 s");
}

TEST(PackSummaryTest, SummaryOfNothingPackedHasNoShare) {
  archive_builder::PackOutcome outcome;
  // With no bytes in there is nothing to divide by, so the share is left out.
  outcome.bytes_stored = 32;
  EXPECT_EQ(archive_builder::PackSummaryLine(outcome, 0.5),
            "0 files packed, 0 bytes in, 32 bytes stored, 0.50 s");
}

TEST(PackSummaryTest, LinksLineCountsTheLinksLeftOutInOneLine) {
  EXPECT_EQ(archive_builder::LinksLine(0), "");
  // rfind with position 0 matches only at the start, which makes this a prefix check.
  EXPECT_EQ(archive_builder::LinksLine(1).rfind("1 symbolic link left out (", 0), 0u);
  EXPECT_EQ(archive_builder::LinksLine(2668).rfind("2668 symbolic links left out (-v names them", 0), 0u);
}

}  // namespace
