#include "tools/archive_builder/archive_builder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "psarc/format.h"
#include "tests/support/plugin_driver.h"

namespace {

using archive_builder::Bytes;

// Three files whose names are messages of MD5's reference suite, so that their digests are
// known without this project's MD5.
std::vector<archive_builder::NamedFile> FilesNamedByReferenceMessages() {
  return {
      {"a", archive_builder::PatternBytes(100, 1)},
      {"abc", archive_builder::PatternBytes(2 * psarc::kAcceptedBlockSize + 7, 2)},
      {"message digest", archive_builder::NoiseBytes(500, 3)},
  };
}

struct HeaderCase {
  bool counts_header;
  std::uint32_t expected_toc_length;
};

// 4 entries, and 1 + 1 + 3 + 1 blocks of 2-byte sizes.
TEST(ArchiveBuilderTest, HeaderFieldsAreThoseOfAZlibArchiveOf64KiBBlocks) {
  const HeaderCase cases[] = {
      {true, 32 + 4 * 30 + 6 * 2},
      {false, 4 * 30 + 6 * 2},
  };
  for (const HeaderCase& item : cases) {
    archive_builder::ArchiveOptions options;
    options.toc_length_counts_header = item.counts_header;
    const Bytes archive = archive_builder::BuildNamedArchive(FilesNamedByReferenceMessages(), 9, options).bytes;
    const std::uint8_t* header = archive.data();
    EXPECT_EQ(std::memcmp(header + psarc::kMagicOffset, "PSAR", 4), 0);
    EXPECT_EQ(psarc::ReadBe32(header + psarc::kFormatVersionOffset), 0x00010004u);
    EXPECT_EQ(std::memcmp(header + psarc::kCompressionOffset, "zlib", 4), 0);
    EXPECT_EQ(psarc::ReadBe32(header + psarc::kTocLengthOffset), item.expected_toc_length)
        << "counts the header: " << item.counts_header;
    EXPECT_EQ(psarc::ReadBe32(header + psarc::kTocEntrySizeOffset), 30u);
    EXPECT_EQ(psarc::ReadBe32(header + psarc::kTocEntryCountOffset), 4u);
    EXPECT_EQ(psarc::ReadBe32(header + psarc::kBlockSizeOffset), psarc::kAcceptedBlockSize);
    EXPECT_EQ(psarc::ReadBe32(header + psarc::kArchiveFlagsOffset), 0u);
  }
}

// Guards against digests that repeat: readers that look names up by digest would find the
// wrong entry.
TEST(ArchiveBuilderTest, NameDigestsAreTheMd5OfEachNameAndZeroForTheNamesBlock) {
  const Bytes archive = archive_builder::BuildNamedArchive(FilesNamedByReferenceMessages()).bytes;
  const Bytes expected[] = {
      Bytes(16, 0),
      {0x0c, 0xc1, 0x75, 0xb9, 0xc0, 0xf1, 0xb6, 0xa8, 0x31, 0xc3, 0x99, 0xe2, 0x69, 0x77, 0x26, 0x61},
      {0x90, 0x01, 0x50, 0x98, 0x3c, 0xd2, 0x4f, 0xb0, 0xd6, 0x96, 0x3f, 0x7d, 0x28, 0xe1, 0x7f, 0x72},
      {0xf9, 0x6b, 0x69, 0x7d, 0x7c, 0xb7, 0x93, 0x8d, 0x52, 0x5a, 0x2f, 0x31, 0xaa, 0xf1, 0x61, 0xd0},
  };
  for (std::size_t i = 0; i < 4; ++i) {
    const auto at = archive.begin() + 32 + 30 * static_cast<std::ptrdiff_t>(i);
    EXPECT_EQ(Bytes(at, at + 16), expected[i]) << "entry " << i;
  }
}

// A stream exactly as long as its block would read back as raw, so even zlib storage keeps such
// a block raw; a stream that grows the block stays zlib.
TEST(ArchiveBuilderTest, ZlibStorageStoresABlockRawOnlyWhereItsStreamIsExactlyAsLong) {
  const std::string names = "sub/a.txt\nsub/deeper/b.txt\nc.txt\n";
  const Bytes as_long(names.begin(), names.end());
  ASSERT_EQ(archive_builder::ZlibBlock(as_long).stored.size(), as_long.size());
  const archive_builder::StoredBlock stored = archive_builder::StoreBlock(as_long, archive_builder::Storage::kZlib);
  EXPECT_EQ(stored.stored, as_long);
  EXPECT_EQ(stored.table_value, as_long.size());

  const Bytes noise = archive_builder::NoiseBytes(500, 4);
  const archive_builder::StoredBlock grown = archive_builder::StoreBlock(noise, archive_builder::Storage::kZlib);
  EXPECT_GT(grown.stored.size(), noise.size());
  EXPECT_EQ(grown.stored, archive_builder::ZlibBlock(noise).stored);
}

// Another writer's layout: the names block's data last, bytes between and after the entries,
// values no entry uses; the plug-in lists and decodes it as it does the table's own order.
TEST(ArchiveBuilderTest, DataLayoutPutsTheDataInTheGivenOrderWithBytesBetweenAndAfter) {
  const std::string names = "a\nb\n";
  std::vector<archive_builder::EntrySpec> entries = {
      archive_builder::EntryOf(Bytes(names.begin(), names.end()), archive_builder::Storage::kZlib),
      archive_builder::EntryOf(archive_builder::PatternBytes(70000, 1), archive_builder::Storage::kZlib),
      archive_builder::EntryOf(archive_builder::NoiseBytes(300, 2), archive_builder::Storage::kRaw)};
  archive_builder::DataLayout layout;
  layout.order = {2, 1, 0};
  layout.between = {'-', '-'};
  layout.after = {'E', 'N', 'D'};
  layout.unused_values = 2;
  const archive_builder::BuiltArchive built = archive_builder::BuildArchive(entries, {}, layout);
  const std::vector<archive_builder::EntryLayout>& laid = built.entries;
  EXPECT_EQ(laid[2].data_offset, archive_builder::HeadLength(3, 1 + 2 + 1 + 2));
  EXPECT_EQ(laid[1].data_offset, laid[2].data_offset + laid[2].stored_size + 2);
  EXPECT_EQ(laid[0].data_offset, laid[1].data_offset + laid[1].stored_size + 2);
  EXPECT_EQ(built.bytes.size(), laid[0].data_offset + laid[0].stored_size + 3);
  EXPECT_EQ(Bytes(built.bytes.end() - 3, built.bytes.end()), layout.after);
  EXPECT_EQ(laid[1].first_block, 1u) << "the block-size table keeps the table of contents' order";
  const testing_support::Listed listed = testing_support::ListThroughExports(built.bytes);
  ASSERT_EQ(listed.result, kQdxSuccess);
  ASSERT_EQ(listed.records.size(), 3u);
  EXPECT_STREQ(listed.records[1].name, "a");
  const auto extracted = testing_support::ExtractAll(built.bytes, listed);
  EXPECT_EQ(extracted[1].contents, archive_builder::PatternBytes(70000, 1));
  EXPECT_EQ(extracted[2].contents, archive_builder::NoiseBytes(300, 2));
}

}  // namespace
