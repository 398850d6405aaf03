/*
 * Lists and extracts archives through the plugin's exported functions, the way a host would. Each
 * test builds an archive in memory, lists it, and passes a listed record back for extraction,
 * either as it came, with forged fields, or cut to a run of whole blocks. Listing has to come
 * first, because a record's block_table refers to a table that the listing set up. The checks
 * cover the result code, the contents, whether a handle was written on refusal, and that the
 * host's record was not changed.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>

#include "platform/platform.h"

#include "contract/host_interface.h"
#include "psarc/format.h"
#include "tests/support/plugin_driver.h"
#include "tests/support/sample_archives.h"
#include "tools/archive_builder/shaped_entries.h"

namespace {

using testing_support::ExtractThroughExports;
using testing_support::Extracted;
using testing_support::Listed;
using testing_support::ListThroughExports;

// Builds and lists the archive anew for each test. A failed assertion in SetUp keeps the test body
// from running, so the bodies can index listed_.records without checking the count again.
class ExtractionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    built_ = archive_builder::BuildNamedArchive(files_);
    listed_ = ListThroughExports(built_.bytes);
    ASSERT_EQ(listed_.result, kQdxSuccess);
    // Three files and the names entry, which comes first as record 0.
    ASSERT_EQ(listed_.count, 4);
  }

  const std::vector<archive_builder::NamedFile> files_ = testing_support::ThreeFiles();
  archive_builder::BuiltArchive built_;
  Listed listed_;
};

TEST_F(ExtractionTest, EveryEntryGivesExactlyItsBytes) {
  // Extracting record 0 gives the names text itself, one line per file in archive order, with a
  // line feed after the last one too.
  const std::string names = "docs/readme.txt\ndata/records.bin\naudio/noise.raw\n";
  const Extracted names_block = ExtractThroughExports(built_.bytes, listed_.records[0]);
  ASSERT_EQ(names_block.result, kQdxSuccess);
  EXPECT_EQ(names_block.contents, archive_builder::Bytes(names.begin(), names.end()));
  for (std::size_t i = 0; i < files_.size(); ++i) {
    // Shifted by one because record 0 is the names entry.
    const Extracted extracted = ExtractThroughExports(built_.bytes, listed_.records[i + 1]);
    ASSERT_EQ(extracted.result, kQdxSuccess) << i;
    EXPECT_EQ(extracted.contents, files_[i].contents) << i;
    EXPECT_EQ(extracted.record_after.size, files_[i].contents.size());
  }
}

TEST_F(ExtractionTest, ReservedArgumentHasNoEffect) {
  const ArchiveEntryRecord& record = listed_.records[1];
  for (std::int32_t reserved : {0, 1, -1, 0x7FFFFFFF}) {
    // The export takes a pointer to a record it could write to, so each round gets its own copy.
    ArchiveEntryRecord entry = record;
    // The export expects the address of the entry's first stored byte, not the start of the
    // archive, so the data is cut at data_offset.
    const archive_builder::Bytes data(built_.bytes.begin() + static_cast<std::ptrdiff_t>(entry.data_offset),
                              built_.bytes.end());
    QdxMemoryHandle contents = nullptr;
    ASSERT_EQ(QDX_GetFile(reserved, data.data(), &entry, &contents), kQdxSuccess);
    // The contents come back as a movable memory handle that now belongs to the caller: it has to
    // be locked to get an address, then unlocked and freed.
    const void* address = platform::LockMovable(contents);
    EXPECT_EQ(std::memcmp(address, files_[0].contents.data(), files_[0].contents.size()), 0);
    platform::UnlockMovable(contents);
    platform::FreeMovable(contents);
  }
}

TEST_F(ExtractionTest, OtherFormatIdIsCopiedAsItStands) {
  ArchiveEntryRecord entry = listed_.records[2];
  // With this format id the stored bytes are copied without being decoded, so size and stored_size
  // are both set to 40.
  entry.format_id = 7;
  entry.size = 40;
  entry.stored_size = 40;
  // No listing gave out this value. The copy has to succeed without looking up a table.
  entry.block_table = 0xDEAD;
  const Extracted extracted = ExtractThroughExports(built_.bytes, entry);
  ASSERT_EQ(extracted.result, kQdxSuccess);
  const auto start = built_.bytes.begin() + static_cast<std::ptrdiff_t>(entry.data_offset);
  EXPECT_EQ(extracted.contents, archive_builder::Bytes(start, start + 40));
  // The whole record is compared, so a write to any of its fields would show.
  EXPECT_EQ(std::memcmp(&extracted.record_after, &entry, sizeof entry), 0);
}

TEST_F(ExtractionTest, OtherFormatIdClaimingMoreThanItsStoredBytesIsRefused) {
  ArchiveEntryRecord entry = listed_.records[2];
  entry.format_id = 7;
  // One byte more than the record has stored: a plain copy of size bytes would run past the
  // entry's data.
  entry.size = entry.stored_size + 1;
  const Extracted extracted = ExtractThroughExports(built_.bytes, entry);
  EXPECT_EQ(extracted.result, kQdxBadInput);
  EXPECT_TRUE(extracted.contents.empty());
}

TEST_F(ExtractionTest, EmptyEntryGivesAnEmptyBlock) {
  // The second entry has size 0 and no blocks at all, so it adds nothing to the block table.
  const std::vector<archive_builder::EntrySpec> entry_list = {
      archive_builder::EntryOf({'e', '\n'}, archive_builder::Storage::kZlib), {0, {}}};
  const archive_builder::Bytes archive = archive_builder::BuildArchive(entry_list).bytes;
  const Listed listed = ListThroughExports(archive);
  ASSERT_EQ(listed.count, 2);
  const Extracted extracted = ExtractThroughExports(archive, listed.records[1]);
  EXPECT_EQ(extracted.result, kQdxSuccess);
  // An empty file is a success, and the host gets a handle for it. Refused records are told apart
  // by leaving the handle unwritten.
  EXPECT_TRUE(extracted.handle_written);
  EXPECT_TRUE(extracted.contents.empty());
}

struct ForgedCase {
  const char* label;
  std::function<void(ArchiveEntryRecord&)> forge;
  std::int32_t expected;
};

// Takes the archive and listing from ExtractionTest and changes one field of an otherwise valid
// record per case, so a refusal can be traced to that field.
class ForgedRecordTest : public ExtractionTest,
                         public ::testing::WithParamInterface<ForgedCase> {};

TEST_P(ForgedRecordTest, IsRefusedAndNothingIsHandedOver) {
  ArchiveEntryRecord entry = listed_.records[2];
  GetParam().forge(entry);
  const Extracted extracted = ExtractThroughExports(built_.bytes, entry);
  EXPECT_EQ(extracted.result, GetParam().expected);
  EXPECT_FALSE(extracted.handle_written);
  // The host's record has to keep the forged size and not be corrected on the way.
  EXPECT_EQ(extracted.record_after.size, entry.size);
}

// The two largest sizes differ by one byte and get different answers: 2147483647 is still an
// allowed size and fails for its lack of blocks, while 2147483648 is over the limit and is
// reported as kQdxNoMemory.
INSTANTIATE_TEST_SUITE_P(
    Records, ForgedRecordTest,
    ::testing::Values(
        ForgedCase{"NoTable", [](ArchiveEntryRecord& e) { e.block_table = 0; }, kQdxBadInput},
        ForgedCase{"UnknownTable", [](ArchiveEntryRecord& e) { e.block_table = 0x7FFFFFFF; },
                   kQdxBadInput},
        ForgedCase{"BlocksPastTheTable", [](ArchiveEntryRecord& e) { e.first_block = 1000; },
                   kQdxBadInput},
        ForgedCase{"SizeBeyondItsBlocks",
                   [](ArchiveEntryRecord& e) { e.size += psarc::kAcceptedBlockSize * 40; },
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
  // 2147483647 bytes take 32768 blocks of 65536, the last one a byte short, which is the number of
  // junk blocks below. The block count therefore agrees with the size. At deflate's limit of about
  // 1032 to 1, 64 stored bytes could also just fill a block, so the claim is not ruled out by
  // arithmetic alone.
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
  // Fills the file up to 3000 bytes, the length that the stream inflates to. The stream has to be
  // shorter than that, or the unsigned subtraction would wrap.
  const archive_builder::Bytes rest = archive_builder::NoiseBytes(3000 - file.size(), 4);
  file.insert(file.end(), rest.begin(), rest.end());
  const std::vector<archive_builder::EntrySpec> entry_list = {
      archive_builder::EntryOf({'f', '\n'}, archive_builder::Storage::kSmallest),
      archive_builder::EntryOf(file, archive_builder::Storage::kSmallest, 6)};
  // Checks how the builder packed the file before extraction is tried: if it were not one raw
  // block, the test would cover a different case.
  ASSERT_EQ(entry_list[1].blocks.size(), 1u);
  ASSERT_EQ(entry_list[1].blocks[0].table_value, 3000u);  // stored raw
  const archive_builder::Bytes archive = archive_builder::BuildArchive(entry_list).bytes;
  const Listed listed = ListThroughExports(archive);
  ASSERT_EQ(listed.count, 2);
  // A zlib stream needs six bytes for header and checksum alone, so the two-byte names text cannot
  // shrink either. The right name shows that the listing reads such a block too.
  EXPECT_STREQ(listed.records[1].name, "f");
  const Extracted extracted = ExtractThroughExports(archive, listed.records[1]);
  ASSERT_EQ(extracted.result, kQdxSuccess);
  EXPECT_EQ(extracted.contents, file);
}

// An entry of six blocks, the last one short: zlib, zlib, full raw, zlib, full raw, raw. A host
// may hand over a run of its whole blocks as a record of its own.
class ExtractionRunTest : public ::testing::Test {
 protected:
  static constexpr std::uint32_t kBlock = archive_builder::kBlockSize;

  void SetUp() override {
    // Noise does not compress and so ends up raw, while the pattern shrinks and ends up as zlib.
    const bool noisy[] = {false, false, true, false, true, true};
    for (std::uint32_t k = 0; k < 6; ++k) {
      // Five full blocks and one of 1000 bytes make 328680 bytes in all.
      const std::size_t length = k < 5 ? kBlock : 1000;
      const archive_builder::Bytes piece = noisy[k] ? archive_builder::NoiseBytes(length, k + 1)
                                                    : archive_builder::PatternBytes(length, k + 1);
      decoded_.insert(decoded_.end(), piece.begin(), piece.end());
    }
    const archive_builder::EntrySpec entry =
        archive_builder::EntryOf(decoded_, archive_builder::Storage::kSmallest);
    for (const archive_builder::StoredBlock& block : entry.blocks) {
      // A table value of 0 stands for a full raw block, so it is turned into the real stored
      // length here. Run adds these lengths up to find offsets.
      stored_lengths_.push_back(block.table_value == 0 ? kBlock : block.table_value);
    }
    built_ = archive_builder::BuildArchive(
        {archive_builder::EntryOf({'r', '\n'}, archive_builder::Storage::kZlib), entry});
    listed_ = ListThroughExports(built_.bytes);
    ASSERT_EQ(listed_.count, 2);
    ASSERT_EQ(listed_.records[1].size, decoded_.size());
  }

  // The record of blocks [first, first + count) of entry 1, as a host cuts it.
  ArchiveEntryRecord Run(std::uint32_t first, std::uint32_t count) const {
    // Starts from the listed record, so block_table still names the table of the whole entry and
    // first_block only moves on within it.
    ArchiveEntryRecord run = listed_.records[1];
    // The offset moves by stored lengths and the size by decoded ones. The two differ wherever a
    // block is compressed, so they are worked out separately.
    std::uint64_t skipped = 0;
    for (std::uint32_t k = 0; k < first; ++k) skipped += stored_lengths_[k];
    std::uint64_t stored = 0;
    for (std::uint32_t k = first; k < first + count && k < stored_lengths_.size(); ++k) {
      stored += stored_lengths_[k];
    }
    const std::uint64_t start = std::uint64_t{first} * kBlock;
    run.first_block += first;
    // The end is held to the end of the entry. Run(4, 2) starts at 262144 and would end at 393216,
    // but the entry ends at 328680, so the size is 66536. first has to be a block of the entry, or
    // the unsigned subtraction would wrap.
    run.size = std::min<std::uint64_t>(decoded_.size(), start + std::uint64_t{count} * kBlock) - start;
    run.data_offset += skipped;
    run.stored_size = stored;
    return run;
  }

  // Uses the same bounds as Run, so a run's record and its expected bytes cover the same blocks,
  // the short last one included.
  archive_builder::Bytes DecodedOf(std::uint32_t first, std::uint32_t count) const {
    const std::size_t start = std::size_t{first} * kBlock;
    const std::size_t end = std::min(decoded_.size(), start + std::size_t{count} * kBlock);
    return archive_builder::Bytes(decoded_.begin() + static_cast<std::ptrdiff_t>(start),
                                  decoded_.begin() + static_cast<std::ptrdiff_t>(end));
  }

  archive_builder::Bytes decoded_;
  std::vector<std::uint32_t> stored_lengths_;
  archive_builder::BuiltArchive built_;
  Listed listed_;
};

// Guards the other run tests: if the builder stored the noise some other way, a run meant to cross
// raw and zlib blocks would no longer do so. A block is raw exactly when its stored length equals
// its room.
TEST_F(ExtractionRunTest, FixtureMixesRawAndZlibBlocks) {
  const std::vector<bool> raw = {false, false, true, false, true, true};
  for (std::size_t k = 0; k < raw.size(); ++k) {
    const std::uint32_t room = k < 5 ? kBlock : 1000;
    EXPECT_EQ(stored_lengths_[k] == room, raw[k]) << k;
  }
}

struct RunCase {
  const char* label;
  std::uint32_t first;
  std::uint32_t count;
};

class WholeBlockRunTest : public ExtractionRunTest,
                          public ::testing::WithParamInterface<RunCase> {};

TEST_P(WholeBlockRunTest, GivesExactlyTheBytesOfItsBlocks) {
  const ArchiveEntryRecord run = Run(GetParam().first, GetParam().count);
  const Extracted extracted = ExtractThroughExports(built_.bytes, run);
  ASSERT_EQ(extracted.result, kQdxSuccess);
  EXPECT_EQ(extracted.contents, DecodedOf(GetParam().first, GetParam().count));
  EXPECT_EQ(extracted.record_after.size, run.size);
}

// The runs begin and end on both kinds of block. The one in the middle goes zlib, full raw, zlib;
// the last one joins a full raw block to the short raw one; the last block alone is a record of
// just 1000 bytes.
INSTANTIATE_TEST_SUITE_P(
    Runs, WholeBlockRunTest,
    ::testing::Values(RunCase{"FirstRun", 0, 2}, RunCase{"RunInTheMiddle", 1, 3},
                      RunCase{"RunOverRawAndZlibBlocks", 2, 2}, RunCase{"LastRun", 4, 2},
                      RunCase{"LastBlockAlone", 5, 1}, RunCase{"WholeEntry", 0, 6}),
    [](const ::testing::TestParamInfo<RunCase>& info) { return info.param.label; });

// Each block has to decode without the ones before it, and the pieces have to meet with no byte
// lost or repeated between them.
TEST_F(ExtractionRunTest, OneBlockRunsInOrderGiveTheWholeEntry) {
  archive_builder::Bytes joined;
  for (std::uint32_t k = 0; k < 6; ++k) {
    const Extracted extracted = ExtractThroughExports(built_.bytes, Run(k, 1));
    ASSERT_EQ(extracted.result, kQdxSuccess) << k;
    joined.insert(joined.end(), extracted.contents.begin(), extracted.contents.end());
  }
  EXPECT_EQ(joined, decoded_);
}

// The entry's blocks end the table (the listing reads a few values more, as toc_length counts
// the header), so a run of 40 blocks from its fifth reaches past the table's end.
TEST_F(ExtractionRunTest, RunPastTheTablesEndIsRefusedWithTen) {
  ArchiveEntryRecord run = Run(4, 2);
  run.size = 40 * std::uint64_t{kBlock};
  // Claims all the bytes from the run's start to the end of the archive, the most it can claim
  // without pointing outside it.
  run.stored_size = built_.bytes.size() - run.data_offset;
  const Extracted extracted = ExtractThroughExports(built_.bytes, run);
  EXPECT_EQ(extracted.result, kQdxBadInput);
  EXPECT_FALSE(extracted.handle_written);
}

TEST_F(ExtractionRunTest, RunHandedFewerStoredBytesThanItsBlocksNeedIsRefusedWithTen) {
  ArchiveEntryRecord run = Run(1, 3);
  // The byte itself is still in the archive, so the refusal has to come from the record's own
  // stored_size.
  run.stored_size -= 1;
  const Extracted extracted = ExtractThroughExports(built_.bytes, run);
  EXPECT_EQ(extracted.result, kQdxBadInput);
  EXPECT_FALSE(extracted.handle_written);
}

// A file that is one whole zlib stream, as long as what it inflates to (a pre-compressed blob of
// a game's), is packed raw and must come out as it went in, not inflated.
TEST(ExtractionRawBlockTest, FileThatIsOneZlibStreamIsPackedRawAndExtractsAsItIs) {
  const archive_builder::Bytes file = archive_builder::ZlibStreamAsLongAsItsInput(3000);
  // The file has to begin with a real zlib header, or copying it unchanged would show nothing.
  ASSERT_EQ(file[0], 0x78);
  ASSERT_EQ(file[1], 0xDA);
  const std::vector<archive_builder::EntrySpec> entry_list = {
      archive_builder::EntryOf({'s', '\n'}, archive_builder::Storage::kSmallest),
      archive_builder::EntryOf(file, archive_builder::Storage::kSmallest)};
  ASSERT_EQ(entry_list[1].blocks.size(), 1u);
  ASSERT_EQ(entry_list[1].blocks[0].table_value, 3000u);  // stored raw
  const archive_builder::Bytes archive = archive_builder::BuildArchive(entry_list).bytes;
  const Listed listed = ListThroughExports(archive);
  ASSERT_EQ(listed.count, 2);
  EXPECT_STREQ(listed.records[1].name, "s");
  const Extracted extracted = ExtractThroughExports(archive, listed.records[1]);
  ASSERT_EQ(extracted.result, kQdxSuccess);
  EXPECT_EQ(extracted.contents, file);
}

TEST_F(ExtractionTest, DamagedBlockIsReportedWithTen) {
  archive_builder::Bytes damaged = built_.bytes;
  // Changes one bit 20 bytes into the entry's stored data, beyond the two-byte zlib header. The
  // listing of the intact archive still fits, since the table and the offsets are the same.
  damaged[listed_.records[2].data_offset + 20] ^= 0x01;
  const Extracted extracted = ExtractThroughExports(damaged, listed_.records[2]);
  EXPECT_EQ(extracted.result, kQdxBadInput);
  // Damage found during decoding must leave the host without a handle, just as a record refused
  // beforehand does.
  EXPECT_FALSE(extracted.handle_written);
}

}  // namespace
