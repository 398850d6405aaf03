/*
 * Decodes archive entries built in memory, once from a buffer of stored bytes and once from a
 * temporary archive file, and checks what the two walkers make of them. WalkFixture lays out a
 * block table, the stored bytes and a record; FromMemory and FromFile each run one walker over it
 * and return the result code with a copy of the padded output. Well-formed entries are compared
 * byte for byte, ten padding zeros included. Damaged ones are checked for an error code and, where
 * a claim cannot hold, for an output that was never obtained.
 */
#include "psarc/block_walker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "psarc/format.h"
#include "tests/support/temp_file.h"
#include "tools/archive_builder/archive_builder.h"
#include "tools/archive_builder/shaped_entries.h"

namespace {

// Rooms and entry sizes below are reckoned in kBlock, while the fixture gives its table
// archive_builder::kBlockSize, so the two constants have to stay equal.
constexpr std::uint32_t kBlock = psarc::kAcceptedBlockSize;

using archive_builder::Bytes;
using archive_builder::StoredBlock;

constexpr std::size_t kFilePrefix = 100;  // stored bytes start here in the archive file

// One entry's blocks laid out as a walker sees them: the table, the stored bytes and a record.
struct WalkFixture {
  // Shared, so copies of a fixture point at one table while each has its own stored bytes and
  // record. A change to the table through one copy shows in the others.
  std::shared_ptr<BlockTable> table = std::make_shared<BlockTable>();
  Bytes stored;
  // Value-initialised, so the fields that the constructor does not set stay zero. The walkers get
  // the table as an argument here and not through the record.
  ArchiveEntryRecord record{};

  // A first_block above 0 puts this entry's values behind others, as for a later entry of an
  // archive. With first_block 3 and two blocks the table has room for five values, and these go to
  // byte offsets 12 and 16; the three slots before them are not written.
  WalkFixture(std::uint64_t size, const std::vector<StoredBlock>& blocks,
              std::uint32_t first_block = 0) {
    table->block_size = archive_builder::kBlockSize;
    const std::uint32_t count = first_block + static_cast<std::uint32_t>(blocks.size());
    table->sizes.Allocate(count * 4);
    for (std::uint32_t j = 0; j < blocks.size(); ++j) {
      const std::uint32_t value = blocks[j].table_value;
      std::memcpy(table->sizes.bytes + (first_block + j) * 4, &value, 4);
      stored.insert(stored.end(), blocks[j].stored.begin(), blocks[j].stored.end());
    }
    record.size = size;
    record.first_block = first_block;
    // Matters to the file route only: the memory route is handed the address of the first stored
    // byte itself.
    record.data_offset = kFilePrefix;
    // Stays the full length even when a test later passes fewer bytes, which is how a record comes
    // to claim more than is there.
    record.stored_size = stored.size();
  }
};

struct WalkOutcome {
  std::int32_t result;
  Bytes decoded;  // the whole output buffer, padding included
};

// data_length may be shorter than the fixture's stored bytes but not longer, as the copy takes
// that many from f.stored. A length of 0 still allocates one byte.
WalkOutcome FromMemory(const WalkFixture& f, std::uint64_t data_length) {
  // The stored bytes in an allocation of exactly their length, so over-reads show under ASan.
  std::unique_ptr<std::uint8_t[]> data(new std::uint8_t[data_length + (data_length == 0)]);
  std::copy(f.stored.begin(), f.stored.begin() + static_cast<std::ptrdiff_t>(data_length),
            data.get());
  Cbuffer output;
  psarc::PaddedBufferOutput padded(output);
  const std::int32_t result = psarc::DecodeEntryFromMemory(padded, *f.table, f.record, data.get(),
                                                           data_length);
  // The bytes are copied out before output goes away. After a refusal that came before any
  // allocation the pointer is null and the length 0, which gives an empty Bytes.
  return {result, Bytes(output.bytes, output.bytes + output.length)};
}

WalkOutcome FromMemory(const WalkFixture& f) { return FromMemory(f, f.stored.size()); }

// The archive file ends right after file_stored_bytes, so a smaller count makes a truncated file.
// The 100 bytes in front are 0xEE, and a walker that ignored data_offset would decode those
// instead of the entry.
WalkOutcome FromFile(const WalkFixture& f, std::size_t file_stored_bytes) {
  Bytes file_bytes(kFilePrefix + file_stored_bytes, 0xEE);
  std::copy(f.stored.begin(), f.stored.begin() + static_cast<std::ptrdiff_t>(file_stored_bytes),
            file_bytes.begin() + kFilePrefix);
  testing_support::TempArchiveFile file(file_bytes);
  const SourceDescriptor source{file.Handle(), nullptr};
  Cbuffer output;
  psarc::PaddedBufferOutput padded(output);
  const std::int32_t result = psarc::ReadEntryFromArchive(source, padded, *f.table, f.record);
  return {result, Bytes(output.bytes, output.bytes + output.length)};
}

WalkOutcome FromFile(const WalkFixture& f) { return FromFile(f, f.stored.size()); }

// What the output buffer holds after success: the decoded bytes and ten zeros. Comparing whole
// buffers against this checks the length and the padding as well as the contents.
Bytes WithPadding(Bytes decoded) {
  decoded.resize(decoded.size() + 10, 0);
  return decoded;
}

// The label becomes part of the test's name, so it has to be unique in its list and made of
// letters, digits or underscores.
struct DecodeCase {
  const char* label;
  std::size_t size;
  archive_builder::Storage storage;
  int level;
};

class WellFormedEntryTest : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(WellFormedEntryTest, BothWalkersGiveTheExactBytes) {
  const DecodeCase& c = GetParam();
  const Bytes decoded = archive_builder::PatternBytes(c.size, 7);
  // The entry starts at table slot 3, so a walker that counted from slot 0 would pick up lengths
  // that are not this entry's.
  const WalkFixture f(c.size, archive_builder::SplitIntoBlocks(decoded, c.storage, c.level), 3);
  const WalkOutcome memory = FromMemory(f);
  const WalkOutcome file = FromFile(f);
  // Both results are asserted before any bytes are compared, since the output means nothing after
  // a failed walk. The file output is then held against the memory output, which has itself been
  // held against the expected bytes.
  ASSERT_EQ(memory.result, psarc::kWalkDecoded);
  ASSERT_EQ(file.result, psarc::kWalkDecoded);
  EXPECT_EQ(memory.decoded, WithPadding(decoded));
  EXPECT_EQ(file.decoded, memory.decoded);
}

using archive_builder::Storage;
// The sizes sit around the block boundary, where the room of the last block changes: kBlock - 1
// leaves one short block, kBlock one full block, and kBlock + 1 a second block with room for a
// single byte. 3 * kBlock + 1234 takes four blocks, the last with 1234 bytes of room.
INSTANTIATE_TEST_SUITE_P(
    Entries, WellFormedEntryTest,
    ::testing::Values(DecodeCase{"Empty", 0, Storage::kZlib, 9},
                      DecodeCase{"OneByteZlib", 1, Storage::kZlib, 9},
                      DecodeCase{"OneByteRaw", 1, Storage::kRaw, 0},
                      DecodeCase{"JustUnderABlock", kBlock - 1, Storage::kZlib, 9},
                      DecodeCase{"ExactlyABlock", kBlock, Storage::kZlib, 9},
                      DecodeCase{"ExactlyABlockFullRaw", kBlock, Storage::kRaw, 0},
                      DecodeCase{"OneByteOverABlock", kBlock + 1, Storage::kZlib, 9},
                      DecodeCase{"SeveralBlocksAndARest", 3 * kBlock + 1234, Storage::kZlib, 9},
                      DecodeCase{"SeveralRawBlocksAndARest", 3 * kBlock + 1234, Storage::kRaw, 0},
                      DecodeCase{"Level0Header7801", 30000, Storage::kZlib, 0},
                      DecodeCase{"Level1", 70000, Storage::kZlib, 1},
                      DecodeCase{"Level4Header785E", 70000, Storage::kZlib, 4},
                      DecodeCase{"Level6Header789C", 70000, Storage::kZlib, 6}),
    [](const ::testing::TestParamInfo<DecodeCase>& info) { return info.param.label; });

TEST(BlockWalkerTest, RawLastBlockThatBeginsLikeZlibIsCopied) {
  Bytes last = archive_builder::NoiseBytes(500, 4);
  // 0x78 0xDA is a valid zlib header, so the first two bytes cannot tell this block from a
  // compressed one. Its stored length of 500 equals the 500 bytes of room left after the first
  // block, and that makes it raw.
  last[0] = 0x78;
  last[1] = 0xDA;
  const Bytes first = archive_builder::PatternBytes(kBlock, 5);
  Bytes decoded = first;
  decoded.insert(decoded.end(), last.begin(), last.end());
  const WalkFixture f(decoded.size(), {archive_builder::ZlibBlock(first), archive_builder::RawBlock(last)});
  const WalkOutcome memory = FromMemory(f);
  ASSERT_EQ(memory.result, psarc::kWalkDecoded);
  EXPECT_EQ(memory.decoded, WithPadding(decoded));
  EXPECT_EQ(FromFile(f).decoded, memory.decoded);
}

TEST(BlockWalkerTest, ZlibBlockStoredRawIsCopiedStillCompressed) {
  // A block whose decoded bytes happen to be a zlib stream of other bytes, stored raw.
  const Bytes inner = archive_builder::PatternBytes(5000, 6);
  const Bytes stream = archive_builder::ZlibBlock(inner, 6).stored;
  // Makes sure that the stored bytes really begin with a zlib header; without one the copy would
  // prove nothing.
  ASSERT_EQ(stream[1], 0x9C);
  // The entry's size is the length of the stream, not the 5000 bytes it would inflate to, so the
  // block fills its room and has to be copied.
  const WalkFixture f(stream.size(), {archive_builder::RawBlock(stream)});
  const WalkOutcome memory = FromMemory(f);
  ASSERT_EQ(memory.result, psarc::kWalkDecoded);
  EXPECT_EQ(memory.decoded, WithPadding(stream));
}

// Writers store a block raw when compressing would not shrink it, so a raw block may hold a
// file's bytes that begin with a zlib stream of the block's length and go on with others.
TEST(BlockWalkerTest, RawBlockBeginningWithAStreamOfItsRoomIsCopiedNotInflated) {
  const Bytes stream = archive_builder::ZlibBlock(archive_builder::PatternBytes(3000, 9)).stored;
  Bytes file = stream;
  // Relies on the stream being shorter than 3000 bytes, since the subtraction is unsigned and
  // would wrap otherwise. Inflating the front of the file would also give 3000 bytes, so only the
  // contents can show which path was taken.
  const Bytes rest = archive_builder::NoiseBytes(3000 - stream.size(), 9);
  file.insert(file.end(), rest.begin(), rest.end());
  const WalkFixture f(file.size(), {archive_builder::RawBlock(file)});
  const WalkOutcome memory = FromMemory(f);
  ASSERT_EQ(memory.result, psarc::kWalkDecoded);
  EXPECT_EQ(memory.decoded, WithPadding(file));
  EXPECT_EQ(FromFile(f).decoded, memory.decoded);
}

// A block as long as its room is raw whatever it holds, even a whole zlib stream that would
// inflate to exactly its room: writers keep the compressed form only when it is shorter.
struct RoomFillingCase {
  const char* label;
  std::size_t leading_full_blocks;  // zlib blocks of 64 KiB before the one that fills its room
  std::size_t length;               // the room, and the stream's length
  int level;                        // sets the stream's header
};

class BlockFillingItsRoomTest : public ::testing::TestWithParam<RoomFillingCase> {};

TEST_P(BlockFillingItsRoomTest, IsCopiedNotInflatedByBothWalkers) {
  const RoomFillingCase& c = GetParam();
  const Bytes stream = archive_builder::ZlibStreamAsLongAsItsInput(c.length, c.level);
  Bytes decoded;
  std::vector<StoredBlock> blocks;
  for (std::size_t i = 0; i < c.leading_full_blocks; ++i) {
    // Each leading block gets its own seed, so blocks decoded in the wrong order or decoded twice
    // would show.
    const Bytes full = archive_builder::PatternBytes(kBlock, static_cast<std::uint32_t>(i + 1));
    blocks.push_back(archive_builder::ZlibBlock(full));
    decoded.insert(decoded.end(), full.begin(), full.end());
  }
  // A raw block of exactly kBlock bytes goes through FullRawBlock, which has its own form in the
  // table; a shorter one goes through RawBlock with its length.
  blocks.push_back(c.length == kBlock ? archive_builder::FullRawBlock(stream)
                                     : archive_builder::RawBlock(stream));
  // The expected bytes are the stream as stored, not what it inflates to.
  decoded.insert(decoded.end(), stream.begin(), stream.end());
  const WalkFixture f(decoded.size(), blocks, 2);
  const WalkOutcome memory = FromMemory(f);
  const WalkOutcome file = FromFile(f);
  ASSERT_EQ(memory.result, psarc::kWalkDecoded);
  ASSERT_EQ(file.result, psarc::kWalkDecoded);
  EXPECT_EQ(memory.decoded, WithPadding(decoded));
  EXPECT_EQ(file.decoded, memory.decoded);
}

// The level decides the second header byte: 9 gives DA, 6 gives 9C and 1 gives 01. A room of
// kBlock - 1 is the longest that is not yet a full block.
INSTANTIATE_TEST_SUITE_P(
    Blocks, BlockFillingItsRoomTest,
    ::testing::Values(RoomFillingCase{"FileThatIsOneStream78DA", 0, 3000, 9},
                      RoomFillingCase{"FileThatIsOneStream789C", 0, 3000, 6},
                      RoomFillingCase{"FileThatIsOneStream7801", 0, 3000, 1},
                      RoomFillingCase{"ShortLastBlock78DA", 1, 1000, 9},
                      RoomFillingCase{"ShortLastBlock789C", 2, kBlock - 1, 6},
                      RoomFillingCase{"ShortLastBlock7801", 1, 100, 1},
                      RoomFillingCase{"FullBlock78DA", 1, kBlock, 9}),
    [](const ::testing::TestParamInfo<RoomFillingCase>& info) { return info.param.label; });

// FromMemory allocates exactly one byte here, so a walker that looked for a two-byte zlib header
// without checking the length would read beyond it.
TEST(BlockWalkerTest, OneByteBlockAtTheEndOfTheDataIsNotReadPast) {
  const Bytes one = {0x78};
  const WalkFixture f(1, {archive_builder::RawBlock(one)});
  const WalkOutcome memory = FromMemory(f);
  ASSERT_EQ(memory.result, psarc::kWalkDecoded);
  EXPECT_EQ(memory.decoded, WithPadding(one));
}

// Each kind of damage, for both walkers.
struct DamageCase {
  const char* label;
  // A function and not a ready fixture, so the blocks are built when the case runs and not when
  // the parameters are registered.
  std::function<WalkFixture()> make;
  std::size_t stored_bytes_cut;  // how many stored bytes the caller lacks
};

class DamagedEntryTest : public ::testing::TestWithParam<DamageCase> {};

// Both walkers get the same shortened data, while the record goes on claiming the full stored
// size. Only the result code is compared, not what the output may hold by then.
TEST_P(DamagedEntryTest, BothWalkersReportDamage) {
  const WalkFixture f = GetParam().make();
  const std::size_t kept = f.stored.size() - GetParam().stored_bytes_cut;
  EXPECT_EQ(FromMemory(f, kept).result, psarc::kWalkDamaged);
  EXPECT_EQ(FromFile(f, kept).result, psarc::kWalkDamaged);
}

// The first block has a full block of room and the second has 3000 bytes.
WalkFixture TwoZlibBlocks() {
  const Bytes decoded = archive_builder::PatternBytes(kBlock + 3000, 8);
  return WalkFixture(decoded.size(), archive_builder::SplitIntoBlocks(decoded, Storage::kZlib));
}

// Each case breaks one agreement between size, table and stored bytes. The full raw block, for
// example, brings 65536 stored bytes to an entry with room for 100, and the one-byte block with
// one byte cut leaves no data at all.
INSTANTIATE_TEST_SUITE_P(
    Damage, DamagedEntryTest,
    ::testing::Values(
        DamageCase{"BrokenStream",
                   [] {
                     WalkFixture f = TwoZlibBlocks();
                     // XOR with a nonzero value changes the byte whatever it held.
                     f.stored[f.stored.size() / 3] ^= 0x55;
                     return f;
                   },
                   0},
        DamageCase{"StreamShorterThanItsRoom",
                   [] {
                     // Claims a block and 3000 bytes, but the first block inflates to 40000.
                     WalkFixture f(kBlock + 3000,
                                   {archive_builder::ZlibBlock(archive_builder::PatternBytes(40000, 1)),
                                    archive_builder::ZlibBlock(archive_builder::PatternBytes(3000, 2))});
                     return f;
                   },
                   0},
        DamageCase{"RawBlockShorterThanItsRoom",
                   [] {
                     // The first block has 65536 bytes of room, so a stored length of 1000 does
                     // not mark it as raw, and 1000 bytes of noise do not fill the room either.
                     return WalkFixture(kBlock + 10, {archive_builder::RawBlock(archive_builder::NoiseBytes(1000)),
                                                     archive_builder::RawBlock(archive_builder::NoiseBytes(10))});
                   },
                   0},
        DamageCase{"FullRawBlockForAShortLastBlock",
                   [] { return WalkFixture(100, {archive_builder::FullRawBlock(archive_builder::NoiseBytes(kBlock))}); },
                   0},
        DamageCase{"TruncatedStoredBytes", [] { return TwoZlibBlocks(); }, 1},
        DamageCase{"OneByteBlockPastTheData",
                   [] { return WalkFixture(1, {archive_builder::RawBlock({0x78})}); }, 1},
        DamageCase{"TableOverrun",
                   [] {
                     // Three blocks' worth of entry, two blocks in the table.
                     const Bytes decoded = archive_builder::PatternBytes(2 * kBlock, 3);
                     // One byte over two blocks is enough to need a third table value, and the
                     // table is only 8 bytes long.
                     return WalkFixture(2 * kBlock + 1,
                                        archive_builder::SplitIntoBlocks(decoded, Storage::kZlib));
                   },
                   0}),
    [](const ::testing::TestParamInfo<DamageCase>& info) { return info.param.label; });

// Another writer leaves first_block and data_offset of an empty entry as its memory held them.
TEST(BlockWalkerTest, EmptyEntryWithArbitraryBlockFieldsDecodesToNothing) {
  // The table holds a single value, so the last two indexes lie far outside it. An entry of size 0
  // has to be settled before first_block or data_offset is used at all.
  for (const std::uint32_t first_block : {0u, 1644691488u, 0xFFFFFFFFu}) {
    WalkFixture f(0, {archive_builder::RawBlock(archive_builder::NoiseBytes(10))});
    f.record.first_block = first_block;
    f.record.data_offset = 924227517114u;
    const WalkOutcome memory = FromMemory(f, 0);
    const WalkOutcome file = FromFile(f, 0);
    EXPECT_EQ(memory.result, psarc::kWalkDecoded) << first_block;
    EXPECT_EQ(file.result, psarc::kWalkDecoded) << first_block;
    // An empty entry still gets an output, with nothing in it but the ten padding zeros.
    EXPECT_EQ(memory.decoded, Bytes(10, 0)) << first_block;
    EXPECT_EQ(file.decoded, Bytes(10, 0)) << first_block;
  }
}

TEST(BlockWalkerTest, FirstBlockPastTheTableIsDamage) {
  WalkFixture f(10, {archive_builder::RawBlock(archive_builder::NoiseBytes(10))});
  // The entry needs one block, and 0xFFFFFFFF + 1 wraps to 0 in 32 bits, which a careless range
  // check would take as inside the table.
  f.record.first_block = 0xFFFFFFFF;
  EXPECT_EQ(FromMemory(f).result, psarc::kWalkDamaged);
  EXPECT_EQ(FromFile(f).result, psarc::kWalkDamaged);
}

TEST(BlockWalkerTest, TinyBlocksClaimingAHugeEntryAreRefusedBeforeAnyAllocation) {
  // 1000 one-byte blocks cannot inflate to 1000 full blocks: no 64 MiB buffer is asked for.
  const std::vector<StoredBlock> blocks(1000, archive_builder::RawBlock({0x78}));
  // Deflate gives at most about 1032 bytes for each stored byte, so 1000 stored bytes fall far
  // short of the 65,536,000 claimed.
  const WalkFixture f(1000u * kBlock, blocks);
  // The walker is called directly and not through FromMemory, since that returns only a copy and
  // the check below needs the buffer pointer itself.
  Cbuffer output;
  psarc::PaddedBufferOutput padded(output);
  EXPECT_EQ(psarc::DecodeEntryFromMemory(padded, *f.table, f.record, f.stored.data(),
                                         f.stored.size()),
            psarc::kWalkDamaged);
  EXPECT_EQ(output.bytes, nullptr);
}

// Each full raw block needs a whole block of stored bytes behind it, counted before the output
// is obtained.
TEST(BlockWalkerTest, FullRawBlocksWithoutStoredBytesAreRefusedBeforeAnyAllocation) {
  const WalkFixture f(2 * kBlock, {archive_builder::FullRawBlock(archive_builder::NoiseBytes(kBlock, 1)),
                                  archive_builder::FullRawBlock(archive_builder::NoiseBytes(kBlock, 2))});
  // The two blocks need 131072 stored bytes and get none. The outputs are then wholly empty,
  // without even the padding that an empty entry receives.
  const WalkOutcome memory = FromMemory(f, 0);
  const WalkOutcome file = FromFile(f, 0);
  EXPECT_EQ(memory.result, psarc::kWalkDamaged);
  EXPECT_EQ(file.result, psarc::kWalkDamaged);
  EXPECT_TRUE(memory.decoded.empty());
  EXPECT_TRUE(file.decoded.empty());
}

TEST(BlockWalkerTest, EntryOfTwoGibibytesIsRefusedBeforeAnyAllocation) {
  WalkFixture f(10, {archive_builder::RawBlock(archive_builder::NoiseBytes(10))});
  // The table has one block, far too few for this size as well, yet the expected answer is
  // kWalkNoMemory: the size limit takes precedence over the block count.
  f.record.size = psarc::kMaxEntrySize + 1;
  Cbuffer output;
  psarc::PaddedBufferOutput padded(output);
  EXPECT_EQ(psarc::DecodeEntryFromMemory(padded, *f.table, f.record, f.stored.data(),
                                         f.stored.size()),
            psarc::kWalkNoMemory);
  EXPECT_EQ(output.bytes, nullptr);
}

}  // namespace
