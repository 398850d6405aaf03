// Damaged and hostile archives: whatever is cut, flipped or forged, the plug-in answers with
// the exact bytes or with 10 (1 for memory), and never reads or writes out of bounds.

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include "platform/platform.h"
#include "contract/host_interface.h"
#include "psarc/format.h"
#include "tests/support/plugin_driver.h"
#include "tests/support/temp_file.h"

namespace {

using archive_builder::Bytes;
using testing_support::Extracted;
using testing_support::Listed;

// Small enough to cut at every length, varied enough to cover every kind of block.
struct HostileFixture {
  // Record 0 of a listing is the names block, so files[0] to files[2] come back as records 1 to 3.
  // The 100 bytes past a full block give the second file two blocks.
  std::vector<archive_builder::NamedFile> files = {
      {"a.txt", archive_builder::PatternBytes(300, 1)},
      {"b/two-blocks.bin", archive_builder::PatternBytes(psarc::kAcceptedBlockSize + 100, 2)},
      {"c.raw", archive_builder::NoiseBytes(200, 3)},
  };
  archive_builder::BuiltArchive built;

  HostileFixture() {
    std::vector<archive_builder::EntrySpec> entries;
    std::string names;
    // One line per file, in the order the entries are pushed below; another order would give the
    // records each other's names.
    for (const auto& file : files) names += file.name + "\n";
    entries.push_back(archive_builder::EntryOf(Bytes(names.begin(), names.end()), archive_builder::Storage::kZlib));
    entries.push_back(archive_builder::EntryOf(files[0].contents, archive_builder::Storage::kZlib, 1));
    entries.push_back(archive_builder::EntryOf(files[1].contents, archive_builder::Storage::kZlib, 9));
    entries.push_back(archive_builder::EntryOf(files[2].contents, archive_builder::Storage::kRaw));
    built = archive_builder::BuildArchive(entries);
  }

  // Takes a listing index from 1 to 3. Record 0 has no counterpart in files, and 0 - 1 would wrap
  // to a huge index.
  const Bytes& Expected(std::size_t record) const { return files[record - 1].contents; }
};

// Used for forged records, where a lack of memory counts as a proper answer too; the truncation
// and flip tests accept bad input as the only failure.
bool IsKnownResult(std::int32_t result) {
  return result == kQdxSuccess || result == kQdxNoMemory || result == kQdxBadInput;
}

TEST(HostileArchiveTest, TruncationAtEveryLengthListsOrRefusesAndNeverLies) {
  const HostileFixture f;
  const Bytes& whole = f.built.bytes;
  // The bound is inclusive, so the last round lists and extracts the uncut archive.
  for (std::size_t length = 0; length <= whole.size(); ++length) {
    const Bytes cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(length));
    const Listed listed = testing_support::ListThroughExports(cut);
    ASSERT_TRUE(listed.result == kQdxSuccess || listed.result == kQdxBadInput) << length;
    if (listed.result != kQdxSuccess) {
      EXPECT_EQ(listed.count, 0);
      EXPECT_FALSE(listed.handle_written);
      continue;
    }
    // A cut can leave the table of contents whole and the data short, so a listing may succeed
    // while an extraction is refused. The loop starts at 1 because the names block has no expected
    // contents.
    for (std::size_t i = 1; i < listed.records.size(); ++i) {
      const Extracted extracted = testing_support::ExtractThroughExports(cut, listed.records[i]);
      ASSERT_TRUE(extracted.result == kQdxSuccess || extracted.result == kQdxBadInput) << length;
      if (extracted.result == kQdxSuccess) {
        EXPECT_EQ(extracted.contents, f.Expected(i)) << "cut at " << length << ", entry " << i;
      }
    }
  }
}

TEST(HostileArchiveTest, EveryFlippedByteOfACompressedBlockIsExactOrReported) {
  const HostileFixture f;
  const Listed listed = testing_support::ListThroughExports(f.built.bytes);
  ASSERT_EQ(listed.count, 4);
  // Record 3 is left out because its block is stored raw: a flipped byte there is simply another
  // byte of content, with no zlib stream to expose it.
  for (std::size_t record : {std::size_t{1}, std::size_t{2}}) {
    const archive_builder::EntryLayout& layout = f.built.entries[record];
    // Covers the whole stored range, which for record 2 runs across both of its blocks. The
    // records come from the undamaged listing, so only the data differs.
    for (std::uint64_t at = layout.data_offset; at < layout.data_offset + layout.stored_size; ++at) {
      Bytes damaged = f.built.bytes;
      damaged[at] ^= 0x20;
      const Extracted extracted =
          testing_support::ExtractThroughExports(damaged, listed.records[record]);
      if (extracted.result == kQdxSuccess) {
        EXPECT_EQ(extracted.contents, f.Expected(record)) << "flip at " << at;
      } else {
        EXPECT_EQ(extracted.result, kQdxBadInput) << "flip at " << at;
        EXPECT_FALSE(extracted.handle_written);
      }
    }
  }
}

TEST(HostileArchiveTest, ForgedRecordsAreRefusedOrDecodedCorrectly) {
  const HostileFixture f;
  const Listed listed = testing_support::ListThroughExports(f.built.bytes);
  ASSERT_EQ(listed.count, 4);
  // The fixed seed makes each run draw the same forgeries, so a failing round number can be
  // reproduced.
  std::mt19937 random(12345);
  for (int round = 0; round < 3000; ++round) {
    const std::size_t record_index = 1 + random() % 3;
    ArchiveEntryRecord entry = listed.records[record_index];
    // Forges an otherwise genuine record while the archive stays intact. The archive holds 1 + 1 +
    // 2 + 1 = 5 blocks, so a first_block of 5 to 7 points past them. The default case can leave
    // a.txt as it was: format_id 1 is the listed value and 300 % 4096 is still 300.
    switch (random() % 4) {
      case 0: entry.block_table = static_cast<std::uint32_t>(random()); break;
      case 1: entry.first_block = static_cast<std::uint32_t>(random() % 8); break;
      case 2: entry.size = random() % (3 * psarc::kAcceptedBlockSize); break;
      default: entry.format_id = static_cast<std::uint32_t>(random() % 3); entry.size %= 4096;
    }
    const bool unchanged =
        std::memcmp(&entry, &listed.records[record_index], sizeof entry) == 0;
    const Extracted extracted = testing_support::ExtractThroughExports(f.built.bytes, entry);
    ASSERT_TRUE(IsKnownResult(extracted.result)) << round;
    // A draw can repeat the value already there; such a record is still genuine and has to extract
    // exactly.
    if (unchanged) {
      ASSERT_EQ(extracted.result, kQdxSuccess) << round;
      EXPECT_EQ(extracted.contents, f.Expected(record_index)) << round;
    }
    if (extracted.result != kQdxSuccess) {
      EXPECT_FALSE(extracted.handle_written) << round;
    }
  }
}

TEST(HostileArchiveTest, ListingsOnTwoThreadsWhileOthersExtract) {
  const HostileFixture f;
  // Listed before any thread starts, because the extracting threads need records to pass in.
  const Listed first = testing_support::ListThroughExports(f.built.bytes);
  ASSERT_EQ(first.count, 4);
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 2; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 40; ++i) {
        const Listed listed = testing_support::ListThroughExports(f.built.bytes);
        // The count is tested first, so records[2] is looked up only in a listing of four.
        if (listed.count != 4 || std::strcmp(listed.records[2].name, "b/two-blocks.bin") != 0) {
          ++wrong;
        }
      }
    });
  }
  for (int t = 0; t < 2; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 40; ++i) {
        for (std::size_t r = 1; r < 4; ++r) {
          const Extracted extracted =
              testing_support::ExtractThroughExports(f.built.bytes, first.records[r]);
          if (extracted.result != kQdxSuccess || extracted.contents != f.Expected(r)) ++wrong;
        }
      }
    });
  }
  // The lambdas hold references to f, first and wrong, so the threads have to end before the
  // counter is read and these go out of scope.
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(wrong.load(), 0);
}

// Hosts may share one handle between threads; a seek followed by a read let one thread's
// listing read at the other's position and come back wrong with result 0.
TEST(HostileArchiveTest, ListingsOnTwoThreadsThroughOneSharedHandleAgree) {
  const HostileFixture f;
  testing_support::TempArchiveFile file(f.built.bytes);
  const Listed first = testing_support::ListThroughExports(file.Handle(), f.built.bytes);
  ASSERT_EQ(first.count, 4);
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 2; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 300; ++i) {
        const Listed listed = testing_support::ListThroughExports(file.Handle(), f.built.bytes);
        bool same = listed.result == kQdxSuccess && listed.count == 4;
        // same turns false on a wrong count or at the first difference, which ends the loop before
        // records could be indexed past its end.
        for (std::size_t r = 0; same && r < 4; ++r) {
          same = std::strcmp(listed.records[r].name, first.records[r].name) == 0 &&
                 listed.records[r].size == first.records[r].size &&
                 listed.records[r].stored_size == first.records[r].stored_size &&
                 listed.records[r].data_offset == first.records[r].data_offset;
        }
        if (!same) ++wrong;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
