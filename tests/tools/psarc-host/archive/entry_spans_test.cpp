/*
 * Checks how an entry's record is cut into records for runs of consecutive blocks, at most two
 * blocks to a run here. A run carries its own first block, offset, size and stored size, worked
 * out from the list of stored block lengths, where 0 stands for a full raw block of 65536 bytes.
 * When lengths and record disagree, the result must be empty.
 */
#include "tools/psarc-host/archive/entry_runs.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

constexpr std::uint32_t kBlock = 65536;

// The first block and the offset are not zero, so a run that left out the entry's own start would
// show.
ArchiveEntryRecord EntryOf(std::uint64_t size, std::uint64_t stored_size) {
  ArchiveEntryRecord entry{};
  entry.format_id = kFormatPsarcZlib;
  entry.first_block = 7;
  entry.size = size;
  entry.data_offset = 1000;
  entry.stored_size = stored_size;
  return entry;
}

// Five blocks and 100 bytes: zlib, full raw, zlib, full raw, zlib, and a raw last block.
const std::vector<std::uint32_t> kLengths = {300, 0, 500, 0, 700, 100};
constexpr std::uint64_t kSize = 5 * std::uint64_t{kBlock} + 100;
// 132672 bytes, the sum of the lengths with each 0 counted as 65536.
constexpr std::uint64_t kStored = 300 + kBlock + 500 + kBlock + 700 + 100;

TEST(CutIntoRunsTest, RunsCoverTheEntryInWholeBlocks) {
  const std::vector<ArchiveEntryRecord> runs =
      host::CutIntoRuns(EntryOf(kSize, kStored), kLengths, kBlock, 2);
  ASSERT_EQ(runs.size(), 3u);
  // Six blocks in pairs give three runs. The second starts at 1000 + 300 + 65536 = 66836, and the
  // last stores 700 + 100 bytes.
  const std::uint32_t first_blocks[] = {7, 9, 11};
  const std::uint64_t sizes[] = {2 * kBlock, 2 * kBlock, kBlock + 100};
  const std::uint64_t offsets[] = {1000, 1000 + 300 + kBlock, 1000 + 300 + kBlock + 500 + kBlock};
  const std::uint64_t stored[] = {300 + kBlock, 500 + kBlock, 800};
  for (std::size_t i = 0; i < runs.size(); ++i) {
    EXPECT_EQ(runs[i].first_block, first_blocks[i]) << i;
    EXPECT_EQ(runs[i].size, sizes[i]) << i;
    EXPECT_EQ(runs[i].data_offset, offsets[i]) << i;
    EXPECT_EQ(runs[i].stored_size, stored[i]) << i;
    EXPECT_EQ(runs[i].format_id, kFormatPsarcZlib) << i;
  }
}

TEST(CutIntoRunsTest, EntryOfWholeRunsEndsWithAFullRun) {
  // Four full blocks divide evenly, so no empty third run may follow.
  const std::vector<std::uint32_t> lengths = {0, 0, 0, 0};
  const std::vector<ArchiveEntryRecord> runs =
      host::CutIntoRuns(EntryOf(4 * std::uint64_t{kBlock}, 4 * std::uint64_t{kBlock}), lengths,
                        kBlock, 2);
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[1].size, 2 * std::uint64_t{kBlock});
  EXPECT_EQ(runs[1].data_offset, 1000 + 2 * std::uint64_t{kBlock});
}

struct Unfit {
  const char* label;
  std::uint64_t size;
  std::uint64_t stored_size;
  std::vector<std::uint32_t> lengths;
};

class CutIntoRunsUnfitTest : public ::testing::TestWithParam<Unfit> {};

// The entry is then decoded whole, and whatever is wrong with it is the plug-in's to answer.
TEST_P(CutIntoRunsUnfitTest, GivesNoRuns) {
  EXPECT_TRUE(host::CutIntoRuns(EntryOf(GetParam().size, GetParam().stored_size),
                                GetParam().lengths, kBlock, 2)
                  .empty());
}

// The case with five lengths also lowers the stored size by 100, so the sum agrees and only the
// number of blocks is wrong.
INSTANTIATE_TEST_SUITE_P(
    Lengths, CutIntoRunsUnfitTest,
    ::testing::Values(Unfit{"StoredSizeOneMore", kSize, kStored + 1, kLengths},
                      Unfit{"StoredSizeOneLess", kSize, kStored - 1, kLengths},
                      Unfit{"FewerLengthsThanBlocks", kSize, kStored - 100,
                            {300, 0, 500, 0, 700}},
                      Unfit{"EmptyEntry", 0, 0, {}}),
    [](const ::testing::TestParamInfo<Unfit>& info) { return info.param.label; });

TEST(CutIntoRunsTest, BlocksPastTheLastTableIndexGiveNoRuns) {
  ArchiveEntryRecord entry = EntryOf(kSize, kStored);
  // The sixth block would have index UINT32_MAX + 3, which wraps round in 32 bits.
  entry.first_block = UINT32_MAX - 2;
  EXPECT_TRUE(host::CutIntoRuns(entry, kLengths, kBlock, 2).empty());
}

}  // namespace
