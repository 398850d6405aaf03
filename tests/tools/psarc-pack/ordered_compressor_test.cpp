/*
 * Drives OrderedCompressor the way a caller does: NextBlock hands out room, the caller fills it
 * and submits its length, and Finish ends the run, while a sink lambda copies what it is handed.
 * The tests compare the sink's sequence with the blocks given in, for several worker counts, in
 * compressed and in raw runs. A block is given either as bytes copied into the room before Submit
 * or as a fill function that puts them there later. The last two tests check how a failed fill and
 * a failed write end the run.
 */
#include "tools/psarc-pack/ordered_compressor.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

#include "tools/archive_builder/archive_builder.h"
#include "tools/psarc-pack/block_compressor.h"

namespace {

using archive_builder::Bytes;

// One call of the sink. The value is the stored length, except that a raw block of kBlockSize
// bytes has 0.
struct Written {
  Bytes stored;
  std::uint32_t value;
};

// Every block through the workers, as the sink receives them.
std::vector<Written> ThroughWorkers(const std::vector<Bytes>& blocks, unsigned workers, bool raw = false) {
  // Declared before the compressor, whose sink refers to it, so that it is destroyed after the
  // compressor.
  std::vector<Written> written;
  archive_builder::OrderedCompressor compressor(
      workers, 6, raw, [&](const std::uint8_t* stored, std::size_t count, std::uint32_t value) {
        written.push_back(Written{Bytes(stored, stored + count), value});
        return true;
      });
  for (const Bytes& block : blocks) {
    std::uint8_t* room = compressor.NextBlock();
    EXPECT_NE(room, nullptr);
    // EXPECT_NE only records the failure, so the loop has to end here before memcpy writes to a
    // null pointer.
    if (room == nullptr) break;
    std::memcpy(room, block.data(), block.size());
    compressor.Submit(block.size());
  }
  // Blocks may still be with the workers when the loop ends, so the list is complete only after
  // Finish.
  EXPECT_TRUE(compressor.Finish());
  return written;
}

// Takes the block's decoded size, since a zlib stream does not carry it. A stream that decodes to
// more fails in uncompress, and one that decodes to less comes back shortened, so the caller's
// comparison fails.
Bytes Inflated(const Bytes& stored, std::size_t size) {
  Bytes out(size);
  uLongf length = static_cast<uLongf>(size);
  EXPECT_EQ(uncompress(out.data(), &length, stored.data(), static_cast<uLong>(stored.size())), Z_OK);
  out.resize(length);
  return out;
}

// Text, then noise: the longer the text, the shorter the stream.
Bytes Mixed(std::size_t text, std::size_t length, std::uint32_t seed) {
  // Needs text <= length, because the noise length is an unsigned difference and would wrap round.
  Bytes block = archive_builder::PatternBytes(text, seed);
  const Bytes noise = archive_builder::NoiseBytes(length - text, seed);
  block.insert(block.end(), noise.begin(), noise.end());
  return block;
}

// Readers take a block whose stored size equals its decoded size as raw, so a stream exactly
// that long must never be written.
TEST(OrderedCompressorTest, BlockThatCompressesToExactlyItsLengthIsStoredRaw) {
  constexpr std::size_t kLength = 3000;
  archive_builder::BlockCompressor compressor(6);
  Bytes exact;
  Bytes one_shorter;
  // Mostly noise gives streams longer than the block, so the output has twice the block's length
  // to hold them.
  std::vector<std::uint8_t> out(2 * kLength);
  // The stream length for given bytes is up to zlib, so the two blocks are searched for instead of
  // written down. Lengthening the text one byte at a time moves the stream length in small steps
  // past 3000 and 2999; another seed is tried while either is still not found. The level is 6 here
  // and in ThroughWorkers, or the lengths found would not hold there.
  for (std::uint32_t seed = 1; seed < 50 && (exact.empty() || one_shorter.empty()); ++seed) {
    for (std::size_t text = 0; text < kLength; ++text) {
      const Bytes block = Mixed(text, kLength, seed);
      const std::size_t length = compressor.Compress(block.data(), block.size(), out.data(), out.size());
      if (length == kLength && exact.empty()) exact = block;
      if (length == kLength - 1 && one_shorter.empty()) one_shorter = block;
    }
  }
  ASSERT_FALSE(exact.empty()) << "no block compresses to exactly its length";
  ASSERT_FALSE(one_shorter.empty()) << "no block compresses to one byte less than its length";

  const std::vector<Written> written = ThroughWorkers({exact, one_shorter}, 2);
  ASSERT_EQ(written.size(), 2u);
  EXPECT_EQ(written[0].stored, exact) << "a stream as long as the block was kept";
  // A raw block shorter than kBlockSize keeps its length as its value, here 3000; 0 is for full
  // blocks alone.
  EXPECT_EQ(written[0].value, kLength);
  EXPECT_EQ(written[1].stored.size(), kLength - 1) << "a stream one byte shorter was dropped";
  EXPECT_EQ(written[1].value, kLength - 1);
  EXPECT_EQ(Inflated(written[1].stored, kLength), one_shorter);
}

TEST(OrderedCompressorTest, BlocksComeOutInTheOrderTheyWentInWhateverTheWorkers) {
  std::vector<Bytes> blocks;
  for (std::uint32_t i = 0; i < 120; ++i) {
    // Noise, text and mixed blocks take the workers different times.
    const std::size_t size = i % 7 == 0 ? archive_builder::kBlockSize : 1000 + 517 * i;
    // The remainder of i by 3 picks the mix: 0 is noise alone, 1 is half text, 2 is a third text.
    // Block 4 of 3068 bytes starts with 1534 of text, block 5 of 3585 with 1195.
    blocks.push_back(i % 3 == 0 ? archive_builder::NoiseBytes(size, i) : Mixed(size / (1 + i % 3), size, i));
  }
  for (unsigned workers : {1u, 3u, 8u}) {
    const std::vector<Written> written = ThroughWorkers(blocks, workers);
    ASSERT_EQ(written.size(), blocks.size()) << workers;
    for (std::size_t i = 0; i < blocks.size(); ++i) {
      const Written& block = written[i];
      // The stored size alone tells the two forms apart, as it does for a reader: equal to the
      // block's size is raw, shorter is a zlib stream, and longer fails the check below.
      if (block.stored.size() == blocks[i].size()) {
        EXPECT_EQ(block.stored, blocks[i]) << workers << " workers, block " << i;
        // A full raw block takes the table value 0.
        EXPECT_EQ(block.value, blocks[i].size() == archive_builder::kBlockSize ? 0u : blocks[i].size());
      } else {
        EXPECT_LT(block.stored.size(), blocks[i].size());
        EXPECT_EQ(block.value, block.stored.size());
        EXPECT_EQ(Inflated(block.stored, blocks[i].size()), blocks[i]) << workers << " workers, block " << i;
      }
    }
  }
}

TEST(OrderedCompressorTest, RawStoresEveryBlockAsItIs) {
  // Pattern bytes are the compressible kind, so a block compressed in spite of the raw flag would
  // show. One block is full and one short because their values differ, 0 and 100.
  const std::vector<Bytes> blocks = {archive_builder::PatternBytes(archive_builder::kBlockSize, 1),
                                     archive_builder::PatternBytes(100, 2)};
  const std::vector<Written> written = ThroughWorkers(blocks, 4, true);
  ASSERT_EQ(written.size(), 2u);
  EXPECT_EQ(written[0].stored, blocks[0]);
  EXPECT_EQ(written[0].value, 0u);
  EXPECT_EQ(written[1].stored, blocks[1]);
  EXPECT_EQ(written[1].value, 100u);
}

// Blocks filled on the workers are written in the order they were given, a check with no
// bytes writes nothing, and the first fill that fails stops the run at its own place, whatever
// fills after it finished first.
TEST(OrderedCompressorTest, FilledBlocksComeOutInOrderAndAFailedFillStopsTheRunAtItsPlace) {
  struct Case {
    unsigned workers;
    bool raw;
    std::size_t failing;  // the first block whose fill fails; past the end: none
  };
  constexpr std::size_t kBlocks = 90;
  // A failing index of 90 is past the last block, so those runs succeed. With 0 nothing may be
  // written at all, and 37, 61 and 50 stop a run partway.
  const Case cases[] = {{1, false, kBlocks}, {6, false, kBlocks}, {4, true, kBlocks},
                        {6, false, 0},       {6, false, 37},      {1, false, 61},
                        {4, true, 50}};
  std::vector<Bytes> blocks;
  for (std::uint32_t i = 0; i < kBlocks; ++i) {
    // Every tenth block is a check alone, with no bytes.
    const std::size_t size = i % 10 == 3 ? 0 : i % 5 == 0 ? archive_builder::kBlockSize : 800 + 331 * i;
    blocks.push_back(i % 4 == 0 ? archive_builder::NoiseBytes(size, i) : Mixed(size / 2, size, i));
  }
  for (const Case& item : cases) {
    std::vector<Written> written;
    // Kept apart from the writes, since a block with no bytes is told but never reaches the sink.
    std::vector<std::size_t> told;  // blocks whose writing was told
    {
      archive_builder::OrderedCompressor compressor(
          item.workers, 6, item.raw, [&](const std::uint8_t* stored, std::size_t count, std::uint32_t value) {
            written.push_back(Written{Bytes(stored, stored + count), value});
            return true;
          });
      bool stopped = false;
      for (std::size_t i = 0; i < blocks.size() && !stopped; ++i) {
        // How soon a failure shows here depends on the workers' timing, so a failing run may end
        // in this loop or only in Finish.
        if (compressor.NextBlock() == nullptr) {
          stopped = true;
          break;
        }
        const Bytes& block = blocks[i];
        // Fills at and after the failing one fail, the later ones sooner than it.
        compressor.Submit(
            block.size(),
            [&block, i, &item](std::uint8_t* room, std::string* problem) {
              if (i >= item.failing) {
                *problem = "block " + std::to_string(i);
                return false;
              }
              // An empty vector may give a null data pointer, which memcpy must not get even for
              // zero bytes.
              if (!block.empty()) std::memcpy(room, block.data(), block.size());
              return true;
            },
            [&told, i] { told.push_back(i); });
      }
      EXPECT_EQ(!stopped && compressor.Finish(), item.failing >= kBlocks);
      // Several fills may have failed, each with its own text. With 37 failing the reason must be
      // "block 37", even if block 38 failed earlier in time.
      EXPECT_EQ(compressor.FillProblem(),
                item.failing < kBlocks ? "block " + std::to_string(item.failing) : std::string());
    }
    // The blocks before the failing one are still told and written. With 37 failing, 37 are told
    // and 33 written, as blocks 3, 13, 23 and 33 are empty.
    const std::size_t good = std::min(item.failing, kBlocks);
    ASSERT_EQ(told.size(), good) << item.workers << " workers, failing " << item.failing;
    std::vector<Bytes> expected_blocks;
    for (std::size_t i = 0; i < good; ++i) {
      EXPECT_EQ(told[i], i);
      if (!blocks[i].empty()) expected_blocks.push_back(blocks[i]);
    }
    ASSERT_EQ(written.size(), expected_blocks.size()) << item.workers << " workers, failing " << item.failing;
    for (std::size_t k = 0; k < written.size(); ++k) {
      const Bytes& block = expected_blocks[k];
      const Bytes back = written[k].stored.size() == block.size() ? written[k].stored
                                                                  : Inflated(written[k].stored, block.size());
      EXPECT_EQ(back, block) << item.workers << " workers, written block " << k;
      EXPECT_TRUE(!item.raw || written[k].stored == block) << "a raw run compressed block " << k;
    }
  }
}

TEST(OrderedCompressorTest, FailedWriteStopsTheRun) {
  int writes = 0;
  archive_builder::OrderedCompressor compressor(
      2, 6, false, [&](const std::uint8_t*, std::size_t, std::uint32_t) { return ++writes < 3; });
  bool stopped = false;
  for (int i = 0; i < 100 && !stopped; ++i) {
    std::uint8_t* room = compressor.NextBlock();
    if (room == nullptr) {
      stopped = true;
      break;
    }
    std::memset(room, i, 1000);
    compressor.Submit(1000);
  }
  // The failure may show as a null room in the loop or, if all 100 blocks were taken first, as a
  // false result from Finish.
  EXPECT_TRUE(stopped || !compressor.Finish());
  EXPECT_EQ(writes, 3) << "writes went on after one failed";
}

}  // namespace
