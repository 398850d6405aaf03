// psarc-host's reading of the names as stored, over the real plug-in module: it reads the names
// block as the plug-in does (in spans, as far as the lines needed, a zero byte ending the names)
// and tells every name the plug-in listed otherwise, or why the names could not be read.

#include "tools/common/archive/stored_names.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "psarc/format.h"
#include "tests/support/temp_file.h"
#include "tools/archive_builder/archive_builder.h"
#include "tools/archive_builder/shaped_entries.h"
#include "tools/common/archive/archive.h"
#include "tools/common/archive/plugin_module.h"
#include "tools/common/console/exit_status.h"

namespace {

using archive_builder::Bytes;
using archive_builder::EntrySpec;
using archive_builder::StoredBlock;

Bytes TextBytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

// The outcome as plain strings, so that a case can be compared with ==. An element of texts
// belongs to the change at the same position in changes.
struct Told {
  std::vector<std::string> changes;  // "index: stored (length)"
  std::string unreadable;
  std::vector<std::string> texts;    // what the message about each change says
};

// Builds an archive whose entry 0 is the given names block, opens it through the plug-in and asks
// about all of its files. The number of files decides how many lines of the names are needed,
// which is what several cases turn on.
Told ChangesOf(const EntrySpec& names, std::size_t file_count) {
  std::vector<EntrySpec> entries = {names};
  for (std::size_t k = 0; k < file_count; ++k) {
    entries.push_back(archive_builder::EntryOf(TextBytes("x"), archive_builder::Storage::kRaw));
  }
  const std::string path =
      testing_support::WriteTempFile(archive_builder::BuildArchive(entries).bytes);
  PluginModule plugin;
  std::string error;
  // EXPECT and not ASSERT, here and below: a failed ASSERT returns without a value, which a
  // function returning Told cannot do.
  EXPECT_TRUE(plugin.Load(PluginModule::DefaultPath(), &error)) << error;
  host::Archive archive(plugin, path);
  EXPECT_FALSE(archive.Open().Failed());
  std::vector<std::size_t> selected;
  // From 1, as record 0 is the names block itself and has no line in it.
  for (std::size_t k = 1; k <= file_count; ++k) selected.push_back(k);
  const host::StoredNameChanges found = host::ListedNameChanges(archive, selected);
  Told told{{}, found.unreadable, {}};
  for (const host::ListedNameChange& change : found.changes) {
    told.changes.push_back(std::to_string(change.index) + ": " + change.stored + " (" +
                           std::to_string(change.stored_length) + ")");
    told.texts.push_back(host::ListedNameChangeText(change, archive.Records()[change.index]));
  }
  return told;
}

// Takes the blocks as they are, with the decoded size stated beside them, so a case can put a
// damaged block behind a sound one.
EntrySpec NamesIn(const std::vector<StoredBlock>& blocks, std::uint64_t size) {
  return EntrySpec{size, blocks};
}

TEST(StoredNamesTest, NamesAreReadAsThePluginReadsThem) {
  const std::string long_name = std::string(300, 'l');
  // Of a line of 300 bytes, 256 are kept, one more than a record holds, while the length told is
  // still 300.
  const std::string long_kept = std::string(256, 'l');
  const std::string climbing_255 = "../" + std::string(252, 'c');
  // A first block that completes the one line needed, then a damaged block.
  StoredBlock damaged = archive_builder::ZlibBlock(TextBytes(std::string(1000, 'd')));
  // Flips four bits in the middle of the compressed data, so the block no longer decodes.
  damaged.stored[damaged.stored.size() / 2] ^= 0x55;
  Bytes first = TextBytes("../evil.txt\n");
  // Fills the block with no second newline. One file needs only the 12 bytes of the first line and
  // block 1 does not matter; a second file's name runs on into block 1 and meets the damage.
  first.resize(psarc::kAcceptedBlockSize, 'p');
  struct Case {
    const char* label;
    EntrySpec names;
    std::size_t file_count;
    struct {
      std::vector<std::string> changes;
      std::string unreadable;
    } expected;
  };
  // When the names cannot be read as far as needed, no change is told at all, not even the
  // ../evil.txt already complete in block 0. The zero byte case passes its length, 9 + 1 + 9 = 19,
  // since a string made from the bare literal would stop at the zero. Lengths leave out the
  // newline: ../a.txt is 8.
  const Case cases[] = {
      {"names unchanged", archive_builder::EntryOf(TextBytes("a\nb\n"), archive_builder::Storage::kRaw),
       2, {{}, ""}},
      {"a zero byte ends the names",
       archive_builder::EntryOf(TextBytes(std::string("../a.txt\n\0../c.txt\n", 19)),
                                archive_builder::Storage::kRaw),
       2, {{"1: ../a.txt (8)"}, ""}},
      {"damage past the lines needed",
       NamesIn({archive_builder::ZlibBlock(first), damaged}, psarc::kAcceptedBlockSize + 1000), 1,
       {{"1: ../evil.txt (11)"}, ""}},
      {"damage before the lines are complete",
       NamesIn({archive_builder::ZlibBlock(first), damaged}, psarc::kAcceptedBlockSize + 1000), 2,
       {{}, "its data is damaged (block 1 does not decode)"}},
      {"a line longer than a record holds",
       archive_builder::EntryOf(TextBytes(long_name + "\n"), archive_builder::Storage::kRaw), 1,
       {{"1: " + long_kept + " (300)"}, ""}},
      {"a changed name of exactly 255 bytes",
       archive_builder::EntryOf(TextBytes(climbing_255 + "\n"), archive_builder::Storage::kRaw), 1,
       {{"1: " + climbing_255 + " (255)"}, ""}},
      {"one line, then zeros to 2 GiB - 1",
       archive_builder::NamesBlockOf((std::uint64_t{1} << 31) - 1, "/abs.txt\n", 0), 2,
       {{"1: /abs.txt (8)"}, ""}},
  };
  for (const Case& c : cases) {
    const Told told = ChangesOf(c.names, c.file_count);
    EXPECT_EQ(told.changes, c.expected.changes) << c.label;
    EXPECT_EQ(told.unreadable, c.expected.unreadable) << c.label;
  }
}

// A name of exactly what a record holds is told as changed, not as too long; one byte more is.
TEST(StoredNamesTest, ANameLongerThanARecordHoldsIsToldAsCutFromTheFirstByteMore) {
  // 3 + 252 = 255 bytes, the most a record holds; the next name has 256.
  const std::string at_most = "../" + std::string(252, 'c');
  const std::string one_more = "../" + std::string(253, 'c');
  const Told fits = ChangesOf(
      archive_builder::EntryOf(TextBytes(at_most + "\n"), archive_builder::Storage::kRaw), 1);
  const Told cut = ChangesOf(
      archive_builder::EntryOf(TextBytes(one_more + "\n"), archive_builder::Storage::kRaw), 1);
  // Both sizes are asserted first, because element 0 of an empty vector must not be touched.
  ASSERT_EQ(fits.texts.size(), 1u);
  ASSERT_EQ(cut.texts.size(), 1u);
  // A name that fits is quoted in full; one that was cut is told by its two lengths alone.
  EXPECT_EQ(fits.texts[0], "stored as \"" + at_most + "\"");
  EXPECT_EQ(cut.texts[0], "its stored name of 256 bytes is cut to the 255 bytes a listing holds");
}

}  // namespace
