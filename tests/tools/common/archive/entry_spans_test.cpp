/*
 * Checks how an entry is divided into spans of whole blocks, each described by a record of its
 * own. Small builders make an entry and a table of stored block lengths, and the tests compare the
 * spans with sums worked out by hand or by a plain loop over the same lengths. A table length of
 * zero stands for a full block stored raw, so it adds kBlock bytes. An entry that has no blocks,
 * or whose sizes disagree with the table, has to come back as one uncut span.
 */
#include "tools/common/archive/entry_spans.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "psarc/format.h"

namespace {

constexpr std::uint32_t kBlock = psarc::kAcceptedBlockSize;
constexpr std::uint32_t kFirst = 7;  // the entries' first block in the archive's table

ArchiveEntryRecord EntryOf(std::uint64_t size, std::uint64_t stored_size) {
  ArchiveEntryRecord entry{};
  entry.format_id = kFormatPsarcZlib;
  entry.first_block = kFirst;
  entry.size = size;
  // Not zero, so a span offset counted from the start of the entry instead of the archive differs
  // from the expected one.
  entry.data_offset = 1000;
  entry.stored_size = stored_size;
  return entry;
}

// The archive's table: other entries' blocks before kFirst, then `entry_lengths`.
host::BlockLengths TableOf(const std::vector<std::uint16_t>& entry_lengths) {
  // The filler is not zero either: a sum begun at index 0 instead of first_block takes six
  // fillers, 738 bytes, and misses kStored.
  std::vector<std::uint16_t> values(kFirst, 123);
  values.insert(values.end(), entry_lengths.begin(), entry_lengths.end());
  return host::BlockLengths(std::move(values), kBlock);
}

std::vector<ArchiveEntryRecord> SpansOf(const host::EntrySpans& spans) {
  std::vector<ArchiveEntryRecord> records;
  for (std::size_t k = 0; k < spans.Count(); ++k) records.push_back(spans.At(k));
  return records;
}

// Five blocks and 100 bytes: zlib, full raw, zlib, full raw, zlib, and a raw last block.
const std::vector<std::uint16_t> kLengths = {300, 0, 500, 0, 700, 100};
constexpr std::uint64_t kSize = 5 * std::uint64_t{kBlock} + 100;
// The two zeros count as kBlock each, so the six blocks take 1600 + 2 * kBlock bytes.
constexpr std::uint64_t kStored = 300 + kBlock + 500 + kBlock + 700 + 100;

TEST(EntrySpansTest, SpansCoverTheEntryInWholeBlocks) {
  const host::BlockLengths table = TableOf(kLengths);
  const host::EntrySpans cut(EntryOf(kSize, kStored), table, 2);
  ASSERT_TRUE(cut.Cut());
  const std::vector<ArchiveEntryRecord> spans = SpansOf(cut);
  ASSERT_EQ(spans.size(), 3u);
  // Six blocks at two a span start at 7, 9 and 11. The second span lies behind 300 + kBlock stored
  // bytes and the third behind another 500 + kBlock; the third holds the short tail, 700 + 100 =
  // 800 stored bytes.
  const std::uint32_t first_blocks[] = {7, 9, 11};
  const std::uint64_t sizes[] = {2 * kBlock, 2 * kBlock, kBlock + 100};
  const std::uint64_t offsets[] = {1000, 1000 + 300 + kBlock, 1000 + 300 + kBlock + 500 + kBlock};
  const std::uint64_t stored[] = {300 + kBlock, 500 + kBlock, 800};
  for (std::size_t i = 0; i < spans.size(); ++i) {
    EXPECT_EQ(spans[i].first_block, first_blocks[i]) << i;
    EXPECT_EQ(spans[i].size, sizes[i]) << i;
    EXPECT_EQ(spans[i].data_offset, offsets[i]) << i;
    EXPECT_EQ(spans[i].stored_size, stored[i]) << i;
    EXPECT_EQ(spans[i].format_id, kFormatPsarcZlib) << i;
  }
}

// Four blocks at two a span divide evenly, so the count must stay 2, with no empty span behind the
// last full one.
TEST(EntrySpansTest, EntryOfWholeSpansEndsWithAFullSpan) {
  const host::BlockLengths table = TableOf({0, 0, 0, 0});
  const std::vector<ArchiveEntryRecord> spans = SpansOf(
      host::EntrySpans(EntryOf(4 * std::uint64_t{kBlock}, 4 * std::uint64_t{kBlock}), table, 2));
  ASSERT_EQ(spans.size(), 2u);
  EXPECT_EQ(spans[1].size, 2 * std::uint64_t{kBlock});
  EXPECT_EQ(spans[1].data_offset, 1000 + 2 * std::uint64_t{kBlock});
}

struct Unfit {
  const char* label;
  std::uint64_t size;
  std::uint64_t stored_size;
  std::vector<std::uint16_t> lengths;
};

class EntrySpansUnfitTest : public ::testing::TestWithParam<Unfit> {};

// The entry is then decoded whole, and whatever is wrong with it is the plug-in's to answer.
TEST_P(EntrySpansUnfitTest, GivesTheEntryWhole) {
  const host::BlockLengths table = TableOf(GetParam().lengths);
  const ArchiveEntryRecord entry = EntryOf(GetParam().size, GetParam().stored_size);
  const host::EntrySpans spans(entry, table, 2);
  EXPECT_FALSE(spans.Cut());
  ASSERT_EQ(spans.Count(), 1u);
  EXPECT_EQ(spans.At(0).stored_size, entry.stored_size);
  EXPECT_EQ(spans.At(0).size, entry.size);
}

// In FewerLengthsThanBlocks the stored size agrees with the five lengths given, so the one thing
// wrong is that kSize needs a sixth, at index 12, where the table ends at 11. The empty entry
// still counts as one span, so a loop up to Count() does not pass over it.
INSTANTIATE_TEST_SUITE_P(
    Lengths, EntrySpansUnfitTest,
    ::testing::Values(Unfit{"StoredSizeOneMore", kSize, kStored + 1, kLengths},
                      Unfit{"StoredSizeOneLess", kSize, kStored - 1, kLengths},
                      Unfit{"FewerLengthsThanBlocks", kSize, kStored - 100,
                            {300, 0, 500, 0, 700}},
                      Unfit{"EmptyEntry", 0, 0, {}}),
    [](const ::testing::TestParamInfo<Unfit>& info) { return info.param.label; });

TEST(EntrySpansTest, BlocksPastTheLastTableIndexAreNotCut) {
  const host::BlockLengths table = TableOf(kLengths);
  ArchiveEntryRecord entry = EntryOf(kSize, kStored);
  // Six blocks from here end at 2^32 + 3. In 32 bits that wraps to 3, which would seem to lie
  // within the table's 13 lengths.
  entry.first_block = UINT32_MAX - 2;
  EXPECT_FALSE(host::EntrySpans(entry, table, 2).Cut());
}

// Random tables and entries anywhere in them: the spans cover each of the entry's blocks exactly
// once, in order, each span's stored bytes are its blocks' and lie right behind the last span's.
TEST(EntrySpansTest, SpansOfRandomTablesCoverEachBlockOnceInOrder) {
  // The fixed seed gives the same tables on each run, so the round named in a failure can be
  // repeated.
  std::mt19937 random(20261219);
  for (int round = 0; round < 300; ++round) {
    const std::size_t table_count = 1 + random() % 700;
    std::vector<std::uint16_t> values(table_count);
    for (std::uint16_t& value : values) {
      value = random() % 4 == 0 ? 0 : static_cast<std::uint16_t>(1 + random() % (kBlock - 1));
    }
    // Given a copy, because the loops below still add up values themselves.
    const host::BlockLengths table(values, kBlock);
    const std::uint32_t first = static_cast<std::uint32_t>(random() % table_count);
    const std::uint64_t block_count = 1 + random() % (table_count - first);
    // The last block decodes to between 1 and kBlock bytes, so the size rounds up to exactly
    // block_count blocks.
    const std::uint64_t size = (block_count - 1) * kBlock + 1 + random() % kBlock;
    std::uint64_t stored = 0;
    for (std::uint64_t k = first; k < first + block_count; ++k) {
      stored += values[k] == 0 ? kBlock : values[k];
    }
    ArchiveEntryRecord entry = EntryOf(size, stored);
    entry.first_block = first;
    const std::uint32_t span_blocks = 1 + random() % 200;
    const host::EntrySpans spans(entry, table, span_blocks);
    // This holds for an entry of a single span too: Cut() tells that the table fits the entry, not
    // that there are several spans.
    ASSERT_TRUE(spans.Cut()) << round;
    std::uint64_t next_block = first;
    std::uint64_t next_offset = entry.data_offset;
    std::uint64_t decoded = 0;
    for (std::size_t s = 0; s < spans.Count(); ++s) {
      const ArchiveEntryRecord span = spans.At(s);
      ASSERT_EQ(span.first_block, next_block) << round << " span " << s;
      ASSERT_EQ(span.data_offset, next_offset) << round << " span " << s;
      // Rounded up for a short last block: kBlock + 100 bytes are 2 blocks.
      const std::uint64_t span_count = (span.size + kBlock - 1) / kBlock;
      ASSERT_TRUE(span_count == span_blocks || s + 1 == spans.Count()) << round;
      std::uint64_t span_stored = 0;
      for (std::uint64_t k = span.first_block; k < span.first_block + span_count; ++k) {
        span_stored += values[k] == 0 ? kBlock : values[k];
      }
      ASSERT_EQ(span.stored_size, span_stored) << round << " span " << s;
      next_block += span_count;
      next_offset += span.stored_size;
      decoded += span.size;
    }
    // The checks in the loop would also pass if spans were lacking at the end; these totals would
    // not.
    EXPECT_EQ(next_block, first + block_count) << round;
    EXPECT_EQ(decoded, size) << round;
    EXPECT_EQ(next_offset, entry.data_offset + stored) << round;
  }
}

}  // namespace
