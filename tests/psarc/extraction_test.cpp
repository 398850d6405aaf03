#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "platform/platform.h"

#include "contract/host_interface.h"
#include "tests/support/plugin_driver.h"
#include "tests/support/sample_archives.h"

namespace {

using testing_support::ExtractThroughExports;
using testing_support::Extracted;
using testing_support::Listed;
using testing_support::ListThroughExports;

class ExtractionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    built_ = archive_builder::BuildNamedArchive(files_);
    listed_ = ListThroughExports(built_.bytes);
    ASSERT_EQ(listed_.result, kQdxSuccess);
    ASSERT_EQ(listed_.count, 4);
  }

  const std::vector<archive_builder::NamedFile> files_ = testing_support::ThreeFiles();
  archive_builder::BuiltArchive built_;
  Listed listed_;
};

TEST_F(ExtractionTest, EveryEntryGivesExactlyItsBytes) {
  const std::string names = "docs/readme.txt\ndata/records.bin\naudio/noise.raw\n";
  const Extracted names_block = ExtractThroughExports(built_.bytes, listed_.records[0]);
  ASSERT_EQ(names_block.result, kQdxSuccess);
  EXPECT_EQ(names_block.contents, archive_builder::Bytes(names.begin(), names.end()));
  for (std::size_t i = 0; i < files_.size(); ++i) {
    const Extracted extracted = ExtractThroughExports(built_.bytes, listed_.records[i + 1]);
    ASSERT_EQ(extracted.result, kQdxSuccess) << i;
    EXPECT_EQ(extracted.contents, files_[i].contents) << i;
    EXPECT_EQ(extracted.record_after.size, files_[i].contents.size());
  }
}

TEST_F(ExtractionTest, ReservedArgumentHasNoEffect) {
  const ArchiveEntryRecord& record = listed_.records[1];
  for (std::int32_t reserved : {0, 1, -1, 0x7FFFFFFF}) {
    ArchiveEntryRecord entry = record;
    const archive_builder::Bytes data(built_.bytes.begin() + static_cast<std::ptrdiff_t>(entry.data_offset),
                              built_.bytes.end());
    QdxMemoryHandle contents = nullptr;
    ASSERT_EQ(QDX_GetFile(reserved, data.data(), &entry, &contents), kQdxSuccess);
    const void* address = platform::LockMovable(contents);
    EXPECT_EQ(std::memcmp(address, files_[0].contents.data(), files_[0].contents.size()), 0);
    platform::UnlockMovable(contents);
    platform::FreeMovable(contents);
  }
}

TEST_F(ExtractionTest, OtherFormatIdIsCopiedAsItStands) {
  ArchiveEntryRecord entry = listed_.records[2];
  entry.format_id = 7;
  entry.size = 40;
  entry.stored_size = 40;
  entry.block_table = 0xDEAD;
  const Extracted extracted = ExtractThroughExports(built_.bytes, entry);
  ASSERT_EQ(extracted.result, kQdxSuccess);
  const auto start = built_.bytes.begin() + static_cast<std::ptrdiff_t>(entry.data_offset);
  EXPECT_EQ(extracted.contents, archive_builder::Bytes(start, start + 40));
  EXPECT_EQ(std::memcmp(&extracted.record_after, &entry, sizeof entry), 0);
}

TEST_F(ExtractionTest, OtherFormatIdClaimingMoreThanItsStoredBytesIsRefused) {
  ArchiveEntryRecord entry = listed_.records[2];
  entry.format_id = 7;
  entry.size = entry.stored_size + 1;
  const Extracted extracted = ExtractThroughExports(built_.bytes, entry);
  EXPECT_EQ(extracted.result, kQdxBadInput);
  EXPECT_TRUE(extracted.contents.empty());
}

TEST_F(ExtractionTest, EmptyEntryGivesAnEmptyBlock) {
  const std::vector<archive_builder::EntrySpec> entry_list = {
      archive_builder::EntryOf({'e', '\n'}, archive_builder::Storage::kZlib), {0, {}}};
  const archive_builder::Bytes archive = archive_builder::BuildArchive(entry_list).bytes;
  const Listed listed = ListThroughExports(archive);
  ASSERT_EQ(listed.count, 2);
  const Extracted extracted = ExtractThroughExports(archive, listed.records[1]);
  EXPECT_EQ(extracted.result, kQdxSuccess);
  EXPECT_TRUE(extracted.handle_written);
  EXPECT_TRUE(extracted.contents.empty());
}

struct ForgedCase {
  const char* label;
  std::function<void(ArchiveEntryRecord&)> forge;
  std::int32_t expected;
};

class ForgedRecordTest : public ExtractionTest,
                         public ::testing::WithParamInterface<ForgedCase> {};

TEST_P(ForgedRecordTest, IsRefusedAndNothingIsHandedOver) {
  ArchiveEntryRecord entry = listed_.records[2];
  GetParam().forge(entry);
  const Extracted extracted = ExtractThroughExports(built_.bytes, entry);
  EXPECT_EQ(extracted.result, GetParam().expected);
  EXPECT_FALSE(extracted.handle_written);
  EXPECT_EQ(extracted.record_after.size, entry.size);
}

INSTANTIATE_TEST_SUITE_P(
    Records, ForgedRecordTest,
    ::testing::Values(
        ForgedCase{"NoTable", [](ArchiveEntryRecord& e) { e.block_table = 0; }, kQdxBadInput},
        ForgedCase{"UnknownTable", [](ArchiveEntryRecord& e) { e.block_table = 0x7FFFFFFF; },
                   kQdxBadInput},
        ForgedCase{"BlocksPastTheTable", [](ArchiveEntryRecord& e) { e.first_block = 1000; },
                   kQdxBadInput},
        ForgedCase{"SizeBeyondItsBlocks", [](ArchiveEntryRecord& e) { e.size += 65536 * 40; },
                   kQdxBadInput},
        ForgedCase{"LargestSizeOverTooFewBlocks",
                   [](ArchiveEntryRecord& e) { e.size = (std::uint64_t{1} << 31) - 1; },
                   kQdxBadInput},
        ForgedCase{"TwoGibibytes", [](ArchiveEntryRecord& e) { e.size = std::uint64_t{1} << 31; },
                   kQdxNoMemory},
        ForgedCase{"StoredSizeShort", [](ArchiveEntryRecord& e) { e.stored_size -= 1; },
                   kQdxBadInput}),
    [](const ::testing::TestParamInfo<ForgedCase>& info) { return info.param.label; });

// 2 MiB of junk blocks that claim 2 GiB - 1 bytes: damage, whether or not the host's block of
// that size can be obtained (a 32-bit process cannot).
TEST(ExtractionClaimTest, EntryClaimingTwoGibibytesOverJunkBlocksIsDamage) {
  const std::uint64_t size = (std::uint64_t{1} << 31) - 1;
  const std::vector<archive_builder::EntrySpec> entry_list = {
      archive_builder::EntryOf({'j', '\n'}, archive_builder::Storage::kZlib),
      {size, std::vector<archive_builder::StoredBlock>(32768, archive_builder::RawBlock(archive_builder::NoiseBytes(64)))}};
  const archive_builder::Bytes archive = archive_builder::BuildArchive(entry_list).bytes;
  const Listed listed = ListThroughExports(archive);
  ASSERT_EQ(listed.count, 2);
  const Extracted extracted = ExtractThroughExports(archive, listed.records[1]);
  EXPECT_EQ(extracted.result, kQdxBadInput);
  EXPECT_FALSE(extracted.handle_written);
}

// A file whose bytes begin with a zlib stream that inflates to the file's own length, packed as
// archivers pack it: raw, since compressing does not shrink it.
TEST(ExtractionRawBlockTest, FileThatBeginsWithAStreamIsPackedRawAndExtractsAsItIs) {
  archive_builder::Bytes file = archive_builder::ZlibBlock(archive_builder::PatternBytes(3000, 4)).stored;
  const archive_builder::Bytes rest = archive_builder::NoiseBytes(3000 - file.size(), 4);
  file.insert(file.end(), rest.begin(), rest.end());
  const std::vector<archive_builder::EntrySpec> entry_list = {
      archive_builder::EntryOf({'f', '\n'}, archive_builder::Storage::kSmallest),
      archive_builder::EntryOf(file, archive_builder::Storage::kSmallest, 6)};
  ASSERT_EQ(entry_list[1].blocks.size(), 1u);
  ASSERT_EQ(entry_list[1].blocks[0].table_value, 3000u);  // stored raw
  const archive_builder::Bytes archive = archive_builder::BuildArchive(entry_list).bytes;
  const Listed listed = ListThroughExports(archive);
  ASSERT_EQ(listed.count, 2);
  EXPECT_STREQ(listed.records[1].name, "f");
  const Extracted extracted = ExtractThroughExports(archive, listed.records[1]);
  ASSERT_EQ(extracted.result, kQdxSuccess);
  EXPECT_EQ(extracted.contents, file);
}

TEST_F(ExtractionTest, DamagedBlockIsReportedWithTen) {
  archive_builder::Bytes damaged = built_.bytes;
  damaged[listed_.records[2].data_offset + 20] ^= 0x01;
  const Extracted extracted = ExtractThroughExports(damaged, listed_.records[2]);
  EXPECT_EQ(extracted.result, kQdxBadInput);
  EXPECT_FALSE(extracted.handle_written);
}

}  // namespace
