/*
 * Checks what a listing returns for well-formed, odd and damaged archives. A test builds an
 * archive in memory, often patches its bytes afterwards, lists it through the plug-in's exports,
 * and compares result, count and records with the builder's layout or with names written out by
 * hand. Record 0 is the names block itself; entry k is named by line k of the decoded names text,
 * or Entry_k.bin when that line is unavailable. Patches use fixed offsets: a 32-byte header, then
 * 30-byte entries, with big-endian fields. Some tests also extract, to show that the listed
 * records are usable.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "contract/host_interface.h"
#include "psarc/format.h"
#include "tests/support/plugin_driver.h"
#include "tests/support/sample_archives.h"
#include "tests/support/temp_file.h"
#include "tools/archive_builder/shaped_entries.h"

namespace {

// The literals 65530 and 65534 in the block-boundary test below count on this being 65536; a
// different block size has to be carried into them.
constexpr std::uint32_t kBlock = psarc::kAcceptedBlockSize;

using archive_builder::Bytes;
using archive_builder::Storage;
using testing_support::Listed;
using testing_support::ListThroughExports;

Bytes TextBytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

// An archive whose names block holds `names_text` and which has `entries - 1` small files.
archive_builder::BuiltArchive ArchiveWithNames(const std::string& names_text, std::uint32_t entries) {
  std::vector<archive_builder::EntrySpec> entry_list;
  entry_list.push_back(archive_builder::EntryOf(TextBytes(names_text), Storage::kZlib));
  // Entry k holds 100 + k pattern bytes seeded with k, so a test can rebuild the expected contents
  // from the index alone: entry 2 is PatternBytes(102, 2).
  for (std::uint32_t k = 1; k < entries; ++k) {
    entry_list.push_back(archive_builder::EntryOf(archive_builder::PatternBytes(100 + k, k), Storage::kZlib));
  }
  return archive_builder::BuildArchive(entry_list);
}

std::vector<std::string> ListedNames(const Listed& listed) {
  std::vector<std::string> names;
  // Each name is read as a C string, so what follows its terminator is not compared.
  for (const ArchiveEntryRecord& record : listed.records) names.emplace_back(record.name);
  return names;
}

TEST(ListingTest, RecordsCarryTheTableOfContents) {
  const archive_builder::BuiltArchive built = archive_builder::BuildNamedArchive(testing_support::ThreeFiles());
  const Listed listed = ListThroughExports(built.bytes);
  ASSERT_EQ(listed.result, kQdxSuccess);
  ASSERT_EQ(listed.count, 4);
  EXPECT_EQ(ListedNames(listed), (std::vector<std::string>{"NamesBlock.bin", "docs/readme.txt",
                                                          "data/records.bin", "audio/noise.raw"}));
  for (std::size_t i = 0; i < listed.records.size(); ++i) {
    const ArchiveEntryRecord& record = listed.records[i];
    // The builder's layouts count the names block as entry 0 too, so one index serves both lists.
    const archive_builder::EntryLayout& layout = built.entries[i];
    EXPECT_EQ(record.data_offset, layout.data_offset) << i;
    EXPECT_EQ(record.stored_size, layout.stored_size) << i;
    EXPECT_EQ(record.size, layout.size) << i;
    EXPECT_EQ(record.first_block, layout.first_block) << i;
    EXPECT_EQ(record.format_id, 1u);
    // Compares eight bytes, so the padding after the five letters has to be zero as well.
    EXPECT_EQ(std::memcmp(record.method, "PSARC\0\0\0", 8), 0);
    // Only a nonzero value is required here; the test does not pin which one.
    EXPECT_NE(record.block_table, 0u);
    EXPECT_EQ(record.reserved_280, 0u);
    EXPECT_EQ(record.reserved_288, 0u);
    for (std::uint8_t byte : record.reserved_312) ASSERT_EQ(byte, 0);
  }
}

TEST(ListingTest, OneEntryArchiveListsItsNamesBlock) {
  // A lone names block needs no line from its own text, so an empty text is enough to list it.
  const archive_builder::BuiltArchive built = ArchiveWithNames("", 1);
  const Listed listed = ListThroughExports(built.bytes);
  ASSERT_EQ(listed.result, kQdxSuccess);
  ASSERT_EQ(listed.count, 1);
  EXPECT_STREQ(listed.records[0].name, "NamesBlock.bin");
  EXPECT_EQ(listed.records[0].stored_size, built.entries[0].stored_size);
}

TEST(ListingTest, NamesFollowTheLinesOfTheNamesBlock) {
  // entries counts the names block too, so a case with 3 entries asks for two lines.
  struct Case {
    std::string text;
    std::uint32_t entries;
    std::vector<std::string> names;
  };
  // The last line counts even without a line feed, and an entry beyond the lines gets its index
  // name. Only the line feed separates, so a carriage return stays in the name. A zero byte ends
  // the text, which leaves C and D unread; the explicit length 8 keeps that byte from ending the
  // std::string early. A leading slash is dropped.
  const Case cases[] = {
      {"A\nB\n", 3, {"NamesBlock.bin", "A", "B"}},
      {"A\nB", 4, {"NamesBlock.bin", "A", "B", "Entry_3.bin"}},
      {"A\r\nB\r\n", 3, {"NamesBlock.bin", "A\r", "B\r"}},
      {std::string("A\nB\0C\nD\n", 8), 4, {"NamesBlock.bin", "A", "B", "Entry_3.bin"}},
      {"/abs/x\n", 2, {"NamesBlock.bin", "abs/x"}},
  };
  for (const Case& c : cases) {
    const Listed listed = ListThroughExports(ArchiveWithNames(c.text, c.entries).bytes);
    ASSERT_EQ(listed.result, kQdxSuccess);
    EXPECT_EQ(ListedNames(listed), c.names) << c.text;
  }
}

TEST(ListingTest, DamagedNamesBlockNamesEveryEntryByIndex) {
  archive_builder::BuiltArchive built = ArchiveWithNames("A\nB\n", 3);
  // Byte 4 lies behind the two-byte zlib header, inside the compressed data. A names block that
  // does not decode costs the entries their names, not the archive its listing, so the result is
  // still success.
  built.bytes[built.entries[0].data_offset + 4] ^= 0xFF;
  const Listed listed = ListThroughExports(built.bytes);
  ASSERT_EQ(listed.result, kQdxSuccess);
  EXPECT_EQ(ListedNames(listed),
            (std::vector<std::string>{"NamesBlock.bin", "Entry_1.bin", "Entry_2.bin"}));
}

TEST(ListingTest, NamesBlockClaimingTwoGibibytesNamesEntriesByIndex) {
  archive_builder::BuiltArchive built = ArchiveWithNames("A\nB\n", 3);
  // The block table is left alone and still describes one small block, so the claimed size has
  // nothing behind it.
  built.bytes[32 + 20] = 0x80;  // entry 0's 40-bit size: 2^39 and more
  const Listed listed = ListThroughExports(built.bytes);
  ASSERT_EQ(listed.result, kQdxSuccess);
  EXPECT_EQ(ListedNames(listed),
            (std::vector<std::string>{"NamesBlock.bin", "Entry_1.bin", "Entry_2.bin"}));
}

// 2 MiB of junk blocks claiming 2 GiB - 1 bytes of names cost what decodes: one block, not the
// claim, so that a 32-bit process lists the archive too.
TEST(ListingTest, NamesBlockClaimingTwoGibibytesOverJunkBlocksNamesEntriesByIndex) {
  // The claim fits the table: 2^31 - 1 bytes in blocks of 65536 round up to 32768 blocks, the
  // number stored below, so a mismatch between size and block count is not what stops the
  // decoding.
  const std::uint64_t size = (std::uint64_t{1} << 31) - 1;
  const std::vector<archive_builder::EntrySpec> entry_list = {
      {size, std::vector<archive_builder::StoredBlock>(32768, archive_builder::RawBlock(archive_builder::NoiseBytes(64)))},
      archive_builder::EntryOf(TextBytes("one"), Storage::kZlib),
      archive_builder::EntryOf(TextBytes("two"), Storage::kZlib)};
  const Listed listed = ListThroughExports(archive_builder::BuildArchive(entry_list).bytes);
  ASSERT_EQ(listed.result, kQdxSuccess);
  EXPECT_EQ(ListedNames(listed),
            (std::vector<std::string>{"NamesBlock.bin", "Entry_1.bin", "Entry_2.bin"}));
}

// The names buffer grows block by block as the names decode; every name, the last included,
// comes out whole.
TEST(ListingTest, NamesBlockOfSeveralBlocksNamesEveryEntry) {
  std::string text;
  std::vector<std::string> expected = {"NamesBlock.bin"};
  for (int k = 1; k < 1000; ++k) {
    // A name is at most 240 + 3 = 243 bytes, below the 255 at which names are cut. The number
    // comes last, so a name that lost its tail at a block edge would differ from the expected one.
    expected.push_back(std::string(240, static_cast<char>('a' + k % 26)) + std::to_string(k));
    text += expected.back() + "\n";
  }
  // Guards the premise: the 999 lines make 239760 + 2889 + 999 = 243648 bytes, which is more than
  // 3 x 65536 = 196608 and so takes four blocks.
  ASSERT_GT(text.size(), 3u * kBlock);
  const Listed listed = ListThroughExports(ArchiveWithNames(text, 1000).bytes);
  ASSERT_EQ(listed.result, kQdxSuccess);
  EXPECT_EQ(ListedNames(listed), expected);
}

// 2 GiB - 1 bytes of line feeds, a few megabytes stored, for one entry: its one line is complete
// with the first block, so a 32-bit process lists the archive too.
TEST(ListingTest, NamesBlockOfTwoGibibytesOfLineFeedsForOneEntryIsDecodedOnlyToItsLine) {
  const std::vector<archive_builder::EntrySpec> entry_list = {
      archive_builder::NamesBlockOfLineFeeds((std::uint64_t{1} << 31) - 1),
      archive_builder::EntryOf(TextBytes("x"), Storage::kRaw)};
  const Listed listed = ListThroughExports(archive_builder::BuildArchive(entry_list).bytes);
  ASSERT_EQ(listed.result, kQdxSuccess);
  // The line that belongs to entry 1 is empty, and an empty line gives no name, so the index name
  // is used.
  EXPECT_EQ(ListedNames(listed), (std::vector<std::string>{"NamesBlock.bin", "Entry_1.bin"}));
}

// The names block is decoded only until the lines its entries need are complete, so damage past
// them names nothing wrong; damage before they are complete still names every entry by index.
TEST(ListingTest, NamesBlockIsDecodedOnlyUntilTheLinesTheEntriesNeed) {
  // Block 1 ends inside line 2, block 2 completes it and starts a third, block 3 is damaged.
  const Bytes first = TextBytes(std::string(65530, 'a') + "\nsecon");
  const Bytes second = TextBytes("d\n" + std::string(65534, 'b'));
  archive_builder::StoredBlock damaged = archive_builder::ZlibBlock(TextBytes("rd\nfourth\n"));
  // Damages the middle of the stored stream, so the block is present at its full length but does
  // not decode.
  damaged.stored[damaged.stored.size() / 2] ^= 0x55;
  const std::vector<archive_builder::StoredBlock> blocks = {
      archive_builder::ZlibBlock(first), archive_builder::ZlibBlock(second), damaged};
  // The 10 is the length of the damaged block's text, "rd\nfourth\n".
  const std::uint64_t names_size = first.size() + second.size() + 10;
  // A zero byte ends the names text, however many lines are still missing.
  Bytes ended = TextBytes(std::string("one\n\0two", 8));
  // Fills the block up, since only the last block of an entry may be short. The letters after the
  // zero byte must not turn up in any name.
  ended.resize(kBlock, 'z');
  const std::vector<archive_builder::StoredBlock> ended_blocks = {
      archive_builder::ZlibBlock(ended), damaged};
  const std::string long_name(255, 'a');
  struct Case {
    const char* label;
    std::vector<archive_builder::StoredBlock> blocks;
    std::uint64_t names_size;
    std::vector<std::string> names;
  };
  // The third case needs a line that ends in the damaged block, and then even the two lines
  // already decoded are given up. In the fourth the text ends properly at the zero byte, so "one"
  // is kept and just the entry without a line falls back to its index.
  const Case cases[] = {
      {"one line, complete in block 1", blocks, names_size, {"NamesBlock.bin", long_name}},
      {"two lines, complete in block 2", blocks, names_size,
       {"NamesBlock.bin", long_name, "second"}},
      {"three lines, the third in the damaged block", blocks, names_size,
       {"NamesBlock.bin", "Entry_1.bin", "Entry_2.bin", "Entry_3.bin"}},
      {"a zero byte before the damaged block", ended_blocks, ended.size() + 10,
       {"NamesBlock.bin", "one", "Entry_2.bin"}},
  };
  for (const Case& c : cases) {
    std::vector<archive_builder::EntrySpec> entry_list = {{c.names_size, c.blocks}};
    // The number of expected names sets the number of entries, and with it how many lines the
    // listing has to decode. Index 0 is the names block, already in the list.
    for (std::size_t k = 1; k < c.names.size(); ++k) {
      entry_list.push_back(archive_builder::EntryOf(TextBytes("x"), Storage::kRaw));
    }
    const Listed listed = ListThroughExports(archive_builder::BuildArchive(entry_list).bytes);
    ASSERT_EQ(listed.result, kQdxSuccess) << c.label;
    EXPECT_EQ(ListedNames(listed), c.names) << c.label;
  }
}

// A table of contents one byte past its last whole value: the odd byte is no value, and the
// listing reads nothing past the table of contents.
TEST(ListingTest, OddByteAfterTheBlockTableIsNoValue) {
  // Entry 1 claims kBlock + 100 bytes, which is two blocks, but brings only one, so the table ends
  // one value short of what the entry needs.
  const std::vector<archive_builder::EntrySpec> entry_list = {
      archive_builder::EntryOf(TextBytes("a\n"), Storage::kRaw),
      {kBlock + 100, {archive_builder::RawBlock(archive_builder::NoiseBytes(100))}}};
  archive_builder::BuiltArchive built = archive_builder::BuildArchive(entry_list);
  const std::uint32_t toc_length = 30 * 2 + 2 * 2 + 1;
  // Two entries and two 2-byte values make 64 bytes, and the odd one makes 65, written as 00 00 00
  // 41.
  for (int i = 0; i < 4; ++i) built.bytes[12 + i] = static_cast<std::uint8_t>(toc_length >> (24 - 8 * i));
  // The odd byte has to be nonzero: if it were taken for a size, it could then show up in
  // stored_size.
  ASSERT_NE(built.bytes[32 + toc_length - 1], 0);  // the odd byte, the names block's first
  const Listed listed = ListThroughExports(built.bytes);
  ASSERT_EQ(listed.result, kQdxSuccess);
  ASSERT_EQ(listed.count, 2);
  EXPECT_STREQ(listed.records[1].name, "a");
  // Just the one block with a table value is counted. Extraction needs the second block as well,
  // so it is refused although the listing succeeded.
  EXPECT_EQ(listed.records[1].stored_size, 100u);
  EXPECT_EQ(testing_support::ExtractThroughExports(built.bytes, listed.records[1]).result,
            kQdxBadInput);
}

// Reads name their 64-bit offset whole: with the high half lost, the names block would be read
// from the hole 4 GiB below it.
TEST(ListingTest, NamesBlockPastFourGibibytesIsReadAtItsOffset) {
  constexpr std::uint64_t kMoved = std::uint64_t{1} << 32;
  archive_builder::BuiltArchive built = archive_builder::BuildNamedArchive({{"far/a.txt", archive_builder::PatternBytes(300, 1)},
                                                            {"far/b.txt", archive_builder::PatternBytes(70000, 2)}});
  // The names block's data comes first, so its offset is where the table of contents ends and the
  // part to be moved begins.
  const std::size_t data_start = built.entries[0].data_offset;
  Bytes head(built.bytes.begin(), built.bytes.begin() + static_cast<std::ptrdiff_t>(data_start));
  const Bytes tail(built.bytes.begin() + static_cast<std::ptrdiff_t>(data_start), built.bytes.end());
  for (std::size_t i = 0; i < built.entries.size(); ++i) {
    const std::uint64_t moved = built.entries[i].data_offset + kMoved;
    // The offset is the last five bytes of a 30-byte entry, at 25 to 29. Moving by 2^32 adds one
    // to its top byte and leaves the low four as they were.
    for (int b = 0; b < 5; ++b) head[32 + 30 * i + 25 + b] = static_cast<std::uint8_t>(moved >> (32 - 8 * b));
  }
  // The data goes to the offsets just written, with a gap between it and the table of contents.
  // Moving the tail by any other distance would break the match with the patched entries.
  testing_support::TempArchiveFile file(head, kMoved + data_start, tail);
  const Listed listed = ListThroughExports(file.Handle(), head);
  ASSERT_EQ(listed.result, kQdxSuccess);
  EXPECT_EQ(ListedNames(listed),
            (std::vector<std::string>{"NamesBlock.bin", "far/a.txt", "far/b.txt"}));
  EXPECT_EQ(listed.records[2].data_offset, built.entries[2].data_offset + kMoved);
}

TEST(ListingTest, StoredSizeSumsTheEntrysBlocks) {
  const Bytes names = TextBytes("empty\nfull\ntwo\n");
  Bytes two_blocks_first = archive_builder::NoiseBytes(kBlock, 1);
  // Covers no block, one full raw block, and a zlib block followed by a single raw byte. A full
  // block stores 65536 bytes, one more than a 2-byte table value can hold; the format writes it as
  // 0, which has to count as kBlock and not as nothing.
  const std::vector<archive_builder::EntrySpec> entry_list = {
      archive_builder::EntryOf(names, Storage::kZlib),
      {0, {}},
      {kBlock, {archive_builder::FullRawBlock(archive_builder::NoiseBytes(kBlock, 2))}},
      {kBlock + 1, {archive_builder::ZlibBlock(archive_builder::PatternBytes(kBlock, 3)), archive_builder::RawBlock({0x42})}},
  };
  const archive_builder::BuiltArchive built = archive_builder::BuildArchive(entry_list);
  const Listed listed = ListThroughExports(built.bytes);
  ASSERT_EQ(listed.result, kQdxSuccess);
  ASSERT_EQ(listed.count, 4);
  EXPECT_EQ(listed.records[1].stored_size, 0u);
  EXPECT_EQ(listed.records[2].stored_size, kBlock);
  EXPECT_EQ(listed.records[3].stored_size, built.entries[3].stored_size);
}

TEST(ListingTest, EntryCountZeroHandsOverAnEmptyListing) {
  const Listed listed = ListThroughExports(archive_builder::BuildArchive({}).bytes);
  EXPECT_EQ(listed.result, kQdxSuccess);
  EXPECT_EQ(listed.count, 0);
  // An archive without entries is a success and not a refusal: the handle is written although the
  // count is 0, whereas the refusal tests require it to stay unwritten.
  EXPECT_TRUE(listed.handle_written);
}

TEST(ListingTest, RealWriterTocLengthCountingTheHeaderListsTheSame) {
  archive_builder::ArchiveOptions older_layout;
  older_layout.toc_length_counts_header = false;
  const auto files = testing_support::ThreeFiles();
  // Both archives hold the same files and differ in whether toc_length includes the 32 header
  // bytes, so the names have to agree.
  const Listed plain = ListThroughExports(archive_builder::BuildNamedArchive(files, 9, older_layout).bytes);
  const archive_builder::Bytes archive = archive_builder::BuildNamedArchive(files).bytes;
  const Listed counted = ListThroughExports(archive);
  ASSERT_EQ(counted.result, kQdxSuccess);
  EXPECT_EQ(ListedNames(counted), ListedNames(plain));
  const auto extracted = testing_support::ExtractAll(archive, counted);
  // Extraction results are indexed like the records, with the names block at 0, so file i is found
  // at i + 1.
  for (std::size_t i = 0; i < files.size(); ++i) {
    EXPECT_EQ(extracted[i + 1].contents, files[i].contents) << i;
  }
}

TEST(ListingTest, TinyArchiveWhoseTocReadRunsPastItsEndIsListed) {
  archive_builder::ArchiveOptions real_writer;
  real_writer.toc_length_counts_header = true;
  // The header, two entries and two 2-byte values take 32 + 60 + 4 = 96 bytes, and the data 5
  // more. With the header counted, toc_length is 96, so a read of that many bytes from offset 32
  // would reach 128 in a file of 101.
  const std::vector<archive_builder::EntrySpec> entry_list = {
      {2, {archive_builder::RawBlock(TextBytes("a\n"))}},
      {3, {archive_builder::RawBlock(TextBytes("xyz"))}},
  };
  const archive_builder::Bytes archive = archive_builder::BuildArchive(entry_list, real_writer).bytes;
  const Listed listed = ListThroughExports(archive);
  ASSERT_EQ(listed.result, kQdxSuccess);
  ASSERT_EQ(listed.count, 2);
  EXPECT_STREQ(listed.records[1].name, "a");
  EXPECT_EQ(testing_support::ExtractThroughExports(archive, listed.records[1]).contents,
            TextBytes("xyz"));
}

// A writer whose toc_length leaves out the header claims 32 bytes less than the file must hold,
// so a file cut inside its table of contents may still reach toc_length. Cut anywhere before
// the last entry's end, in either layout, the table of contents is bad input, never a lack of
// memory.
TEST(ListingTest, TocCutShortIsRefusedWithTenNotOneInEitherTocLengthLayout) {
  for (const bool counts_header : {true, false}) {
    SCOPED_TRACE(counts_header ? "toc_length counts the header" : "toc_length leaves it out");
    archive_builder::ArchiveOptions layout;
    layout.toc_length_counts_header = counts_header;
    const Bytes archive =
        archive_builder::BuildNamedArchive(testing_support::ThreeFiles(), 9, layout).bytes;
    // Three files and the names block make four entries, so this is 32 + 4 x 30 = 152. The cuts
    // run from 32 to 151: the header is whole and at least the last entry is incomplete.
    const std::size_t entries_end = psarc::kHeaderSize + 4 * psarc::kAcceptedTocEntrySize;
    for (std::size_t length = psarc::kHeaderSize; length < entries_end; ++length) {
      const Listed listed = ListThroughExports(
          Bytes(archive.begin(), archive.begin() + static_cast<std::ptrdiff_t>(length)));
      EXPECT_EQ(listed.result, kQdxBadInput) << "cut at " << length;
      EXPECT_FALSE(listed.handle_written) << "cut at " << length;
    }
  }
}

// A zero-filled file beyond the header: every claim below is backed by a file of that length.
Bytes HeaderClaiming(std::uint32_t toc_length, std::uint32_t entry_count) {
  Bytes header = archive_builder::BuildArchive({}).bytes;
  header.resize(32);
  // Writes both fields most significant byte first, toc_length at 12 and entry_count at 20. The
  // four bytes between them keep what the builder wrote.
  for (int i = 0; i < 4; ++i) {
    header[12 + i] = static_cast<std::uint8_t>(toc_length >> (24 - 8 * i));
    header[20 + i] = static_cast<std::uint8_t>(entry_count >> (24 - 8 * i));
  }
  return header;
}

// The table's byte count, 2^30 values x 4, once wrapped in 32 bits: the sizes buffer came out
// tiny and the fill loop wrote archive bytes far past it.
TEST(ListingTest, BlockTableOfTwoGibibytesIsRefusedNotOverflowed) {
  // The 30 bytes cover the single entry; the remaining 2^31 bytes are 2^30 values of two bytes
  // each.
  const std::uint32_t toc_length = (std::uint32_t{1} << 31) + 30;
  // The second argument gives the file the length its header claims, so the refusal cannot come
  // from a file that is too short.
  const Listed listed =
      ListThroughExports(HeaderClaiming(toc_length, 1), std::uint64_t{32} + toc_length);
  EXPECT_EQ(listed.result, kQdxBadInput);
  EXPECT_EQ(listed.count, 0);
  EXPECT_FALSE(listed.handle_written);
}

// 7,561,563 records x 568 bytes is the first count past 32 bits; the listing block would wrap.
TEST(ListingTest, EntryCountWhoseRecordsOverflow32BitsIsRefused) {
  // 7,561,563 x 568 is 4,294,967,784, which is 488 past 2^32, so a wrapped size would not hold
  // even one record. One entry fewer would still fit.
  const std::uint32_t entry_count = 7561563;
  const std::uint32_t toc_length = 30 * entry_count;
  const Listed listed =
      ListThroughExports(HeaderClaiming(toc_length, entry_count), std::uint64_t{32} + toc_length);
  EXPECT_EQ(listed.result, kQdxBadInput);
  EXPECT_EQ(listed.count, 0);
  EXPECT_FALSE(listed.handle_written);
}

TEST(ListingTest, NameCutJustBeforeASeparatorEndsAt255BytesAndSparesTheRecord) {
  // The line is 259 bytes long, and the cut at 255 falls right where the slash stands. The other
  // fields of the record are compared to show that handling the name did not spill into them.
  const archive_builder::BuiltArchive built = ArchiveWithNames(std::string(255, 'x') + "/abc\nnext\n", 3);
  const Listed listed = ListThroughExports(built.bytes);
  ASSERT_EQ(listed.result, kQdxSuccess);
  ASSERT_EQ(listed.count, 3);
  const ArchiveEntryRecord& record = listed.records[1];
  EXPECT_EQ(std::string(record.name), std::string(255, 'x'));
  EXPECT_EQ(record.data_offset, built.entries[1].data_offset);
  EXPECT_EQ(record.stored_size, built.entries[1].stored_size);
  EXPECT_EQ(record.size, built.entries[1].size);
  EXPECT_EQ(record.first_block, built.entries[1].first_block);
  // The rest of the long line is skipped, not taken for the next name.
  EXPECT_STREQ(listed.records[2].name, "next");
}

TEST(ListingTest, EmptyEntriesWithArbitraryBlockFieldsListAndExtractAsEmpty) {
  archive_builder::BuiltArchive built = ArchiveWithNames("empty\nfull\n", 3);
  // Entry 1 becomes empty with the block fields another writer left in it.
  const std::size_t toc_entry = 32 + 30;
  // Writes 62 63 64 65 as the first block, far beyond the table of three values, then a size of
  // zero and an offset far past the end of the file. With no bytes to fetch, neither field may
  // lead to a refusal.
  for (int i = 0; i < 4; ++i) built.bytes[toc_entry + 16 + i] = static_cast<std::uint8_t>(0x62 + i);
  for (int i = 0; i < 5; ++i) built.bytes[toc_entry + 20 + i] = 0;
  for (int i = 0; i < 5; ++i) built.bytes[toc_entry + 25 + i] = static_cast<std::uint8_t>(0xD7 - i);
  const Listed listed = ListThroughExports(built.bytes);
  ASSERT_EQ(listed.result, kQdxSuccess);
  ASSERT_EQ(listed.count, 3);
  EXPECT_EQ(listed.records[1].size, 0u);
  EXPECT_EQ(listed.records[1].stored_size, 0u);
  // The block field is passed on as found, even though an empty entry has no use for it.
  EXPECT_EQ(listed.records[1].first_block, 0x62636465u);
  const testing_support::Extracted empty =
      testing_support::ExtractThroughExports(built.bytes, listed.records[1]);
  EXPECT_EQ(empty.result, kQdxSuccess);
  // An empty entry still hands over a handle, as a successful extraction of zero bytes.
  EXPECT_TRUE(empty.handle_written);
  EXPECT_TRUE(empty.contents.empty());
  EXPECT_EQ(testing_support::ExtractThroughExports(built.bytes, listed.records[2]).contents,
            archive_builder::PatternBytes(102, 2));
}

// label becomes part of the test's name through the generator at the end, so it has to be unique
// and made of letters, digits or underscores. damage edits the built archive in place and may
// change its length too.
struct RefusalCase {
  const char* label;
  std::function<void(archive_builder::BuiltArchive&)> damage;
};

class ListingRefusalTest : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(ListingRefusalTest, ArchiveIsRefusedWithTenAndNothingHandedOver) {
  // Each case starts from a freshly built sound archive, so its own damage is the sole reason for
  // the refusal.
  archive_builder::BuiltArchive built = archive_builder::BuildNamedArchive(testing_support::ThreeFiles());
  GetParam().damage(built);
  const Listed listed = ListThroughExports(built.bytes);
  EXPECT_EQ(listed.result, kQdxBadInput);
  EXPECT_EQ(listed.count, 0);
  EXPECT_FALSE(listed.handle_written);
}

// Stores value most significant byte first. The four bytes from at onward must already exist,
// because the index is not checked.
void SetBe32(Bytes& bytes, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::uint8_t>(value >> (24 - 8 * i));
}

// The cut at 32 + 45 = 77 falls halfway through the second entry. A toc_length of 30 x 4 - 1 = 119
// is one byte short of the four entries. 0x00800000 entries are 8,388,608, and at 568 bytes a
// record they need 4,764,729,344 bytes, more than 32 bits can count.
INSTANTIATE_TEST_SUITE_P(
    Archives, ListingRefusalTest,
    ::testing::Values(
        RefusalCase{"EncryptedToc", [](archive_builder::BuiltArchive& b) { SetBe32(b.bytes, 28, 4); }},
        RefusalCase{"CutInsideTheToc", [](archive_builder::BuiltArchive& b) { b.bytes.resize(32 + 45); }},
        RefusalCase{"TocLengthBeyondTheFile",
                    [](archive_builder::BuiltArchive& b) { SetBe32(b.bytes, 12, 0x7FFFFFFF); }},
        RefusalCase{"EntriesBeyondTocLength",
                    [](archive_builder::BuiltArchive& b) { SetBe32(b.bytes, 12, 30 * 4 - 1); }},
        RefusalCase{"RecordsOverflow32Bits",
                    [](archive_builder::BuiltArchive& b) { SetBe32(b.bytes, 20, 0x00800000); }}),
    [](const ::testing::TestParamInfo<RefusalCase>& info) { return info.param.label; });

}  // namespace
