/*
 * Drives the exported QDX functions as a host does: asking whether a header is supported, listing
 * an archive, then extracting from a listed record. The flag tests call the export directly, while
 * the others go through drivers that return the result together with copied records or contents.
 * Each listing adds a block table that its records refer to.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "contract/host_interface.h"
#include "tests/support/plugin_driver.h"
#include "tests/support/sample_archives.h"

namespace {

using testing_support::ListThroughExports;

TEST(QdxIsSupportedTest, FlagForEveryKind) {
  const archive_builder::Bytes header =
      testing_support::HeaderOf(archive_builder::BuildNamedArchive(testing_support::ThreeFiles()).bytes);
  // No file handle is given; recognition has to manage with the header bytes.
  const SourceDescriptor source{nullptr, header.data()};
  struct Case {
    std::int32_t kind;
    std::int32_t expected;
  };
  for (const Case c : {Case{1, 1}, Case{2, 0}, Case{5, 0}, Case{0, 0}, Case{-1, 0}}) {
    // 7 is neither answer, so a call that left the flag alone would be noticed.
    std::int32_t supported = 7;
    EXPECT_EQ(QDX_IsSupported(&source, c.kind, &supported), kQdxSuccess);
    EXPECT_EQ(supported, c.expected) << "kind " << c.kind;
  }
}

TEST(QdxIsSupportedTest, ForeignHeaderClearsTheFlag) {
  archive_builder::Bytes header(32, 'x');
  const SourceDescriptor source{nullptr, header.data()};
  std::int32_t supported = 7;
  EXPECT_EQ(QDX_IsSupported(&source, 1, &supported), kQdxSuccess);
  EXPECT_EQ(supported, 0);
}

TEST(QdxGetArchiveInfoTest, UnrecognisedFileListsNothing) {
  const testing_support::Listed listed = ListThroughExports(archive_builder::Bytes(200, 'x'));
  EXPECT_EQ(listed.result, kQdxSuccess);
  EXPECT_EQ(listed.count, 0);
  // Result 0 does not mean there is a handle to free; a host has to look at the count first.
  EXPECT_FALSE(listed.handle_written);
}

TEST(QdxGetArchiveInfoTest, TwoListingsReferToTwoTables) {
  const archive_builder::Bytes archive = archive_builder::BuildNamedArchive(testing_support::ThreeFiles()).bytes;
  const testing_support::Listed first = ListThroughExports(archive);
  const testing_support::Listed second = ListThroughExports(archive);
  // Three files give four records, as one entry comes before them.
  ASSERT_EQ(first.count, 4);
  ASSERT_EQ(second.count, 4);
  for (std::size_t i = 0; i < first.records.size(); ++i) {
    ArchiveEntryRecord a = first.records[i];
    ArchiveEntryRecord b = second.records[i];
    EXPECT_NE(a.block_table, b.block_table);
    // The table reference is the one field allowed to differ, so it is cleared before the records
    // are compared whole.
    a.block_table = b.block_table = 0;
    EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0) << i;
  }
}

TEST(QdxGetFileTest, RecordKeptAfterItsListingBlockWasFreedStillExtracts) {
  const std::vector<archive_builder::NamedFile> files = testing_support::ThreeFiles();
  const archive_builder::Bytes archive = archive_builder::BuildNamedArchive(files).bytes;
  // The driver copies the records and frees the listing block before returning.
  const testing_support::Listed listed = ListThroughExports(archive);
  ASSERT_EQ(listed.count, 4);
  const testing_support::Extracted extracted =
      testing_support::ExtractThroughExports(archive, listed.records[2]);
  ASSERT_EQ(extracted.result, kQdxSuccess);
  EXPECT_EQ(extracted.contents, files[1].contents);
}

}  // namespace
