// Every allocation of listing and extraction is made to fail in turn: each failing call answers
// 1, hands nothing over, leaves the host's variables as they were and leaks nothing.

#include <gtest/gtest.h>

#include <cstring>

#include "platform/platform.h"
#include "contract/host_interface.h"
#include "plugin/plugin_archive_psx.h"
#include "psarc/format.h"
#include "tests/support/allocation_failures.h"
#include "tests/support/plugin_driver.h"
#include "tests/support/recording_platform.h"
#include "tests/support/sample_archives.h"
#include "tests/support/temp_file.h"
#include "tools/archive_builder/shaped_entries.h"

namespace {

QdxMemoryHandle const kUntouched = reinterpret_cast<QdxMemoryHandle>(0x5A5A);

TEST(MemoryFailureTest, ListingFailsCleanlyAtEveryAllocation) {
  const archive_builder::Bytes archive = archive_builder::BuildNamedArchive(testing_support::ThreeFiles()).bytes;
  testing_support::TempArchiveFile file(archive);
  const SourceDescriptor source{file.Handle(), archive.data()};
  std::uint64_t failures = 0;
  for (std::uint64_t nth = 1;; ++nth) {
    const std::size_t live_before = testing_support::LiveMovableBlocks();
    QdxMemoryHandle entries = kUntouched;
    std::int32_t count = -1;
    std::int32_t result;
    {
      testing_support::ScopedAllocationFailure fail(nth);
      result = QDX_GetArchiveInfo(&source, &entries, &count);
    }
    if (result == kQdxSuccess) {
      EXPECT_EQ(count, 4);
      platform::FreeMovable(entries);
      break;
    }
    ++failures;
    EXPECT_EQ(result, kQdxNoMemory) << "allocation " << nth;
    EXPECT_EQ(count, 0) << "allocation " << nth;
    EXPECT_EQ(entries, kUntouched) << "allocation " << nth;
    EXPECT_EQ(testing_support::LiveMovableBlocks(), live_before) << "allocation " << nth;
    ASSERT_LT(nth, 1000u);
  }
  // Table of contents, listing block, table, its sizes, registry room, names output and block.
  EXPECT_GE(failures, 6u);
}

TEST(MemoryFailureTest, ListingWhoseRegistryCannotGrowFailsAndGivesItsTableBack) {
  // The registry grows in chunks, so only some listings need room; fail the allocation that
  // follows the table's own until one of them is that room.
  const archive_builder::Bytes archive = archive_builder::BuildNamedArchive(testing_support::ThreeFiles()).bytes;
  testing_support::TempArchiveFile file(archive);
  const SourceDescriptor source{file.Handle(), archive.data()};
  CPluginArchivePSX plugin;
  constexpr std::uint64_t kAfterTheTable = 5;  // toc, listing block, table, sizes, then room
  bool registry_refused = false;
  for (int attempt = 0; attempt < 1000 && !registry_refused; ++attempt) {
    const std::uint32_t tables_before = plugin.Registry().TableCount();
    QdxMemoryHandle entries = kUntouched;
    std::int32_t count = -1;
    std::int32_t result;
    {
      testing_support::ScopedAllocationFailure fail(kAfterTheTable);
      result = plugin.GetArchiveInfo(&source, &entries, &count);
    }
    ASSERT_EQ(result, kQdxNoMemory);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(entries, kUntouched);
    registry_refused = plugin.Registry().TableCount() == tables_before;
  }
  EXPECT_TRUE(registry_refused);
}

TEST(MemoryFailureTest, ExtractionFailsCleanlyAtEveryAllocation) {
  const auto files = testing_support::ThreeFiles();
  const archive_builder::Bytes archive = archive_builder::BuildNamedArchive(files).bytes;
  const testing_support::Listed listed = testing_support::ListThroughExports(archive);
  ASSERT_EQ(listed.count, 4);
  const ArchiveEntryRecord record = listed.records[2];
  const archive_builder::Bytes data(archive.begin() + static_cast<std::ptrdiff_t>(record.data_offset),
                            archive.end());
  std::uint64_t failures = 0;
  for (std::uint64_t nth = 1;; ++nth) {
    const std::size_t live_before = testing_support::LiveMovableBlocks();
    ArchiveEntryRecord entry = record;
    QdxMemoryHandle contents = kUntouched;
    std::int32_t result;
    {
      testing_support::ScopedAllocationFailure fail(nth);
      result = QDX_GetFile(0, data.data(), &entry, &contents);
    }
    if (result == kQdxSuccess) {
      const void* address = platform::LockMovable(contents);
      EXPECT_EQ(std::memcmp(address, files[1].contents.data(), files[1].contents.size()), 0);
      platform::UnlockMovable(contents);
      platform::FreeMovable(contents);
      break;
    }
    ++failures;
    EXPECT_EQ(result, kQdxNoMemory) << "allocation " << nth;
    EXPECT_EQ(contents, kUntouched) << "allocation " << nth;
    EXPECT_EQ(std::memcmp(&entry, &record, sizeof entry), 0) << "allocation " << nth;
    EXPECT_EQ(testing_support::LiveMovableBlocks(), live_before) << "allocation " << nth;
    ASSERT_LT(nth, 1000u);
  }
  // The entry is decoded straight into the contents block: no other buffer of its size exists.
  EXPECT_EQ(failures, 1u);
}

// Without the host's block, a walk through one block of scratch still tells damage from a lack
// of memory: here the third block's checksum is wrong.
TEST(MemoryFailureTest, DamagedEntryWhoseBlockCannotBeObtainedAnswersTen) {
  const std::vector<archive_builder::EntrySpec> entry_list = {
      archive_builder::EntryOf({'x', '\n'}, archive_builder::Storage::kZlib),
      {2 * psarc::kAcceptedBlockSize + 3000,
       {archive_builder::ZlibBlock(archive_builder::PatternBytes(psarc::kAcceptedBlockSize, 1)),
        archive_builder::FullRawBlock(archive_builder::NoiseBytes(psarc::kAcceptedBlockSize, 2)),
        archive_builder::ZlibBlock(archive_builder::PatternBytes(3000, 3))}}};
  const archive_builder::Bytes archive = archive_builder::BuildArchive(entry_list).bytes;
  const testing_support::Listed listed = testing_support::ListThroughExports(archive);
  ASSERT_EQ(listed.count, 2);
  ArchiveEntryRecord entry = listed.records[1];
  archive_builder::Bytes data(archive.begin() + static_cast<std::ptrdiff_t>(entry.data_offset),
                      archive.end());
  ASSERT_EQ(data.size(), entry.stored_size);
  data.back() ^= 0x55;
  QdxMemoryHandle contents = kUntouched;
  std::int32_t result;
  {
    testing_support::ScopedAllocationFailure fail(1);  // the contents block
    result = QDX_GetFile(0, data.data(), &entry, &contents);
  }
  EXPECT_EQ(result, kQdxBadInput);
  EXPECT_EQ(contents, kUntouched);
}

// Memory that still gives a block but neither the host's block nor anything else the size of
// the entry: the check without the host's block walks through one block of scratch, so a damaged
// entry still answers 10, and only a sound one 1.
TEST(MemoryFailureTest, EntryWhoseBlockCannotBeObtainedIsCheckedInBlockSizedScratch) {
  const struct {
    const char* label;
    bool damaged;
    std::int32_t expected;
  } cases[] = {{"damaged", true, kQdxBadInput}, {"sound", false, kQdxNoMemory}};
  const std::vector<archive_builder::EntrySpec> entry_list = {
      archive_builder::EntryOf({'x', '\n'}, archive_builder::Storage::kZlib),
      {2 * psarc::kAcceptedBlockSize + 3000,
       {archive_builder::ZlibBlock(archive_builder::PatternBytes(psarc::kAcceptedBlockSize, 1)),
        archive_builder::FullRawBlock(archive_builder::NoiseBytes(psarc::kAcceptedBlockSize, 2)),
        archive_builder::ZlibBlock(archive_builder::PatternBytes(3000, 3))}}};
  const archive_builder::Bytes archive = archive_builder::BuildArchive(entry_list).bytes;
  const testing_support::Listed listed = testing_support::ListThroughExports(archive);
  ASSERT_EQ(listed.count, 2);
  for (const auto& c : cases) {
    ArchiveEntryRecord entry = listed.records[1];
    archive_builder::Bytes data(archive.begin() + static_cast<std::ptrdiff_t>(entry.data_offset),
                                archive.end());
    if (c.damaged) data.back() ^= 0x55;
    QdxMemoryHandle contents = kUntouched;
    std::int32_t result;
    {
      testing_support::ScopedAllocationLimit limit(65536);
      result = QDX_GetFile(0, data.data(), &entry, &contents);
    }
    EXPECT_EQ(result, c.expected) << c.label;
    EXPECT_EQ(contents, kUntouched) << c.label;
  }
}

// Lists `archive`, which holds two entries, and holds its largest allocation under 1 MiB.
void ExpectTwoEntriesListedInUnderOneMebibyte(const archive_builder::Bytes& archive) {
  testing_support::TempArchiveFile file(archive);
  const SourceDescriptor source{file.Handle(), archive.data()};
  QdxMemoryHandle entries = kUntouched;
  std::int32_t count = -1;
  testing_support::FailNthAllocation(0);
  ASSERT_EQ(QDX_GetArchiveInfo(&source, &entries, &count), kQdxSuccess);
  EXPECT_EQ(count, 2);
  EXPECT_LT(testing_support::LargestHeapAllocation(), std::size_t{1} << 20);
  platform::FreeMovable(entries);
}

// A names block claiming 2 GiB - 1 bytes over 2 MiB of junk blocks costs one block's room.
TEST(MemoryFailureTest, NamesBlockClaimingTwoGibibytesCostsWhatDecodes) {
  const std::vector<archive_builder::EntrySpec> entry_list = {
      {(std::uint64_t{1} << 31) - 1,
       std::vector<archive_builder::StoredBlock>(32768, archive_builder::RawBlock(archive_builder::NoiseBytes(64)))},
      archive_builder::EntryOf({'x'}, archive_builder::Storage::kRaw)};
  const archive_builder::Bytes archive = archive_builder::BuildArchive(entry_list).bytes;
  ExpectTwoEntriesListedInUnderOneMebibyte(archive);
}

// 2 GiB - 1 bytes of line feeds for one entry cost the block that completes its line, not the
// claim: the listing decodes the names block only until the lines it needs are complete.
TEST(MemoryFailureTest, NamesBlockOfTwoGibibytesOfLineFeedsForOneEntryCostsOneBlock) {
  const std::vector<archive_builder::EntrySpec> entry_list = {
      archive_builder::NamesBlockOfLineFeeds((std::uint64_t{1} << 31) - 1),
      archive_builder::EntryOf({'x'}, archive_builder::Storage::kRaw)};
  const archive_builder::Bytes archive = archive_builder::BuildArchive(entry_list).bytes;
  ASSERT_LT(archive.size(), std::size_t{4} << 20);
  ExpectTwoEntriesListedInUnderOneMebibyte(archive);
}

// Names blocks whose lines never end, or that end in zeros up to 2 GiB, cost one block: the
// listing streams the names block, holds of each line what a record keeps, and stops at a zero.
TEST(MemoryFailureTest, NamesBlockBombsCostOneBlockAndNameAsTheLinesSay) {
  struct Case {
    const char* label;
    archive_builder::EntrySpec names;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"256 MiB of one line", archive_builder::NamesBlockOf(std::uint64_t{256} << 20, "", 'a'),
       {std::string(255, 'a'), "Entry_2.bin"}},
      {"one line, then zeros to 2 GiB - 1",
       archive_builder::NamesBlockOf((std::uint64_t{1} << 31) - 1, "a.txt\n", 0),
       {"a.txt", "Entry_2.bin"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const std::vector<archive_builder::EntrySpec> entry_list = {
        c.names, archive_builder::EntryOf({'x'}, archive_builder::Storage::kRaw),
        archive_builder::EntryOf({'y'}, archive_builder::Storage::kRaw)};
    const archive_builder::Bytes archive = archive_builder::BuildArchive(entry_list).bytes;
    ASSERT_LT(archive.size(), std::size_t{4} << 20);
    testing_support::TempArchiveFile file(archive);
    const SourceDescriptor source{file.Handle(), archive.data()};
    QdxMemoryHandle entries = nullptr;
    std::int32_t count = 0;
    testing_support::FailNthAllocation(0);
    ASSERT_EQ(QDX_GetArchiveInfo(&source, &entries, &count), kQdxSuccess);
    EXPECT_LT(testing_support::LargestHeapAllocation(), std::size_t{1} << 20);
    ASSERT_EQ(count, 3);
    const auto* records = static_cast<const ArchiveEntryRecord*>(platform::LockMovable(entries));
    EXPECT_EQ(std::vector<std::string>({records[1].name, records[2].name}), c.expected);
    platform::UnlockMovable(entries);
    platform::FreeMovable(entries);
  }
}

TEST(MemoryFailureTest, PlainCopyThatCannotObtainItsBlockAnswersOne) {
  const archive_builder::Bytes data = archive_builder::PatternBytes(100, 5);
  ArchiveEntryRecord entry{};
  entry.size = data.size();
  entry.stored_size = data.size();
  entry.format_id = 7;  // any other format takes the plain copy
  const ArchiveEntryRecord before = entry;
  QdxMemoryHandle contents = kUntouched;
  std::int32_t result;
  {
    testing_support::ScopedAllocationFailure fail(1);
    result = QDX_GetFile(0, data.data(), &entry, &contents);
  }
  EXPECT_EQ(result, kQdxNoMemory);
  EXPECT_EQ(contents, kUntouched);
  EXPECT_EQ(std::memcmp(&entry, &before, sizeof entry), 0);
}

}  // namespace
