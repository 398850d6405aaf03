#include "tools/psarc-pack/pack_summary.h"

#include <gtest/gtest.h>

namespace {

TEST(PackSummaryTest, SummaryLineCountsFilesBytesAndShare) {
  archive_builder::PackOutcome outcome;
  outcome.files = 9452;
  outcome.bytes_in = 579870112;
  outcome.bytes_stored = 231001234;
  EXPECT_EQ(archive_builder::PackSummaryLine(outcome, 2.104),
            "9452 files packed, 579870112 bytes in, 231001234 bytes stored (39.8 %), 2.10 s");
  outcome.files = 1;
  outcome.bytes_in = 1;
  outcome.bytes_stored = 51;
  EXPECT_EQ(archive_builder::PackSummaryLine(outcome, 0),
            "1 file packed, 1 byte in, 51 bytes stored (5100.0 %), 0.00 s");
}

TEST(PackSummaryTest, SummaryOfNothingPackedHasNoShare) {
  archive_builder::PackOutcome outcome;
  outcome.bytes_stored = 32;
  EXPECT_EQ(archive_builder::PackSummaryLine(outcome, 0.5),
            "0 files packed, 0 bytes in, 32 bytes stored, 0.50 s");
}

TEST(PackSummaryTest, LinksLineCountsTheLinksLeftOutInOneLine) {
  EXPECT_EQ(archive_builder::LinksLine(0), "");
  EXPECT_EQ(archive_builder::LinksLine(1).rfind("1 symbolic link left out (", 0), 0u);
  EXPECT_EQ(archive_builder::LinksLine(2668).rfind("2668 symbolic links left out (-v names them", 0), 0u);
}

}  // namespace
