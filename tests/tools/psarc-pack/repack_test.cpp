// psarc-pack --like over archives of several writers' layouts, built here: each is extracted by
// psarc-host's own extract, then packed back like the original. Unchanged files give the
// original's bytes; one changed, added or dropped file changes only what it must, which the
// tests check field by field against the original.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "psarc/format.h"
#include "tests/support/plugin_driver.h"
#include "tests/tools/psarc-pack/pack_fixture.h"
#include "tools/archive_builder/archive_builder.h"
#include "tests/support/read_back.h"
#include "tests/support/temp_folder.h"
#include "tools/common/archive/plugin_module.h"
#include "tools/psarc-host/commands/commands.h"
#include "tools/psarc-pack/folder_packer.h"

namespace {

using archive_builder::Bytes;
using archive_builder::Storage;
using testing_support::TempFolder;
using pack_fixture::WriteBytes;
namespace fs = std::filesystem;

Bytes ReadBytes(const fs::path& path) { return testing_support::ReadBack(path.u8string()); }

// Both are 64-bit so that the offsets computed from them below are 64-bit as well.
constexpr std::uint64_t kBlock = psarc::kAcceptedBlockSize;
constexpr std::uint64_t kRow = psarc::kAcceptedTocEntrySize;

// What a writer stores: each file under its stored name, the names block's text as it is.
struct StoredFile {
  // Used only for the entry's digest. The name a reader shows comes from the names text, which is
  // given separately.
  std::string stored_name;
  Bytes contents;
  Storage storage = Storage::kSmallest;
};

Bytes TextOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

// The names text becomes entry 0 and files[k] entry k + 1. Nothing here checks that the text has a
// line for each file, which lets a test build an archive whose names block names too few entries.
Bytes BuildLaidOut(const std::string& names, const std::vector<StoredFile>& files,
                   const archive_builder::ArchiveOptions& options = {},
                   const archive_builder::DataLayout& layout = {}, Storage names_storage = Storage::kZlib) {
  std::vector<archive_builder::EntrySpec> entries;
  entries.push_back(archive_builder::EntryOf(TextOf(names), names_storage));
  for (const StoredFile& file : files) {
    entries.push_back(archive_builder::EntryOf(file.contents, file.storage));
    entries.back().name_digest = archive_builder::Md5Of(file.stored_name);
  }
  return archive_builder::BuildArchive(entries, options, layout).bytes;
}

// The sizes choose the number of blocks: 1000 and 3000 bytes fit in one, kBlock + 4000 takes two,
// and 2 * kBlock + 100 takes three, two of them full. The patterns compress and the noise does
// not, so compressed and raw blocks both occur.
const Bytes kText = archive_builder::PatternBytes(1000, 1);
const Bytes kTwoBlocks = archive_builder::PatternBytes(kBlock + 4000, 2);
const Bytes kNoise = archive_builder::NoiseBytes(3000, 3);
const Bytes kFullRaw = archive_builder::NoiseBytes(2 * kBlock + 100, 4);

// `file` is the name on disk and `entry` its number in the original; the two must agree, or the
// field-by-field checks would excuse the wrong entry. `original` gets a folder because one layout
// has to write files to make its archive.
struct LayoutCase {
  const char* label;
  std::function<Bytes(const fs::path& folder)> original;
  const char* file;   // a file extract writes, which the tests change, leave out or drop
  std::size_t entry;  // the entry it stands for
};

// Takes its layout from psarc-pack itself and not from the builder. The files become entries in
// name order: audio/noise.raw is 1, data/records.bin 2, docs/readme.txt 3 and empty.txt 4, which
// is why the case below gives entry 2.
Bytes PackedByPsarcPack(const fs::path& folder) {
  pack_fixture::WriteTree(folder / "in", {{"docs/readme.txt", kText},
                                          {"data/records.bin", kTwoBlocks},
                                          {"audio/noise.raw", kNoise},
                                          {"empty.txt", {}}});
  const archive_builder::PackOutcome outcome =
      archive_builder::Pack(pack_fixture::RequestFor(folder / "own.psarc", {folder / "in"}));
  EXPECT_TRUE(outcome.packed) << outcome.problem;
  return ReadBytes(folder / "own.psarc");
}

const LayoutCase kLayouts[] = {
    {"PackedByPsarcPack", PackedByPsarcPack, "data/records.bin", 2},
    {"NamesBlockLastInTheData",
     [](const fs::path&) {
       archive_builder::DataLayout layout;
       // Data follows entries 1, 2, 3 and then 0, so a repack that always put the names block
       // first would not give the original's bytes.
       layout.order = {1, 2, 3, 0};
       return BuildLaidOut("b.txt\na/c.bin\nd.raw\n",
                           {{"b.txt", kText}, {"a/c.bin", kTwoBlocks}, {"d.raw", kNoise, Storage::kRaw}},
                           {}, layout);
     },
     "a/c.bin", 2},
    {"TocLengthWithoutTheHeader",
     [](const fs::path&) {
       archive_builder::ArchiveOptions options;
       // toc_length leaves out the header's own size here, so a repack has to find out which way
       // the original counts and keep to it. The names text also ends without a line feed, which
       // must survive an added name.
       options.toc_length_counts_header = false;
       return BuildLaidOut("x.txt\ny.bin", {{"x.txt", kText}, {"y.bin", kTwoBlocks}}, options);
     },
     "y.bin", 2},
    {"BytesBetweenAndAfterEntriesAndUnusedValues",
     [](const fs::path&) {
       archive_builder::DataLayout layout;
       // Row order and data order differ throughout: entry 2 comes first, then the names block,
       // entry 3 and entry 1.
       layout.order = {2, 0, 3, 1};
       // The length 5 is needed because the text starts with zero bytes; without it the string
       // would end before its first character and there would be no bytes between the entries.
       layout.between = TextOf(std::string("\0\0PAD", 5));
       layout.after = TextOf("TRAILER");
       // Three values in the block-length table belong to no entry. ValuesOfNoEntry finds them
       // again after the repack.
       layout.unused_values = 3;
       return BuildLaidOut("one.txt\ntwo.bin\nthree.raw\n",
                           {{"one.txt", kText}, {"two.bin", kTwoBlocks}, {"three.raw", kNoise}}, {},
                           layout);
     },
     "one.txt", 1},
    {"AbsoluteNamesAndARawNamesBlock",
     [](const fs::path&) {
       archive_builder::ArchiveOptions options;
       // Stored names begin with '/', but extract writes them below its folder, so entry "/b.bin"
       // is the file "b.bin". An added file has to get the leading '/' back.
       options.archive_flags = psarc::kArchiveFlagAbsoluteNames;
       return BuildLaidOut("/docs/a.txt\n/b.bin", {{"/docs/a.txt", kText}, {"/b.bin", kTwoBlocks}},
                           options, {}, Storage::kRaw);
     },
     "b.bin", 2},
    {"IgnoreCase",
     [](const fs::path&) {
       archive_builder::ArchiveOptions options;
       options.archive_flags = psarc::kArchiveFlagIgnoreCase;
       // ExpectLikeOriginal compares the version bytes too, so a repack that wrote a fixed version
       // of its own would fail here.
       options.format_version = 0x00010003;
       return BuildLaidOut("Data/File.XML\nother.txt\n",
                           {{"Data/File.XML", kText}, {"other.txt", kNoise}}, options);
     },
     "Data/File.XML", 1},
    {"RawZlibAndEmptyEntries",
     [](const fs::path&) {
       // Covers full raw blocks, an entry without any blocks and a file kept as zlib. The file
       // that changes comes after the empty entry, so a first block wrongly counted for empty.txt
       // would show.
       return BuildLaidOut("raw.bin\nempty.txt\nzlib.txt\n",
                           {{"raw.bin", kFullRaw, Storage::kRaw},
                            {"empty.txt", {}},
                            {"zlib.txt", kTwoBlocks, Storage::kZlib}});
     },
     "zlib.txt", 3},
    {"NameRenamedByTheListing",
     [](const fs::path&) {
       // Extract replaces the ".." and writes "_/up.txt", while the digest and the names line must
       // go on holding "../up.txt".
       return BuildLaidOut("../up.txt\nplain.txt\n", {{"../up.txt", kText}, {"plain.txt", kNoise}});
     },
     "_/up.txt", 1},
    {"CasePair",
     [](const fs::path&) {
       // The tests change z.txt and not one of the pair, because the name the second of the pair
       // gets on disk depends on whether the file system tells case apart.
       return BuildLaidOut("Read.me\nread.me\nz.txt\n",
                           {{"Read.me", kText}, {"read.me", kNoise}, {"z.txt", kTwoBlocks}});
     },
     "z.txt", 3},
};

// GoogleTest finds this by the argument's type and prints the label where it would otherwise dump
// the struct's bytes.
void PrintTo(const LayoutCase& layout, std::ostream* out) { *out << layout.label; }

// An archive's fields as it lies in its file.
struct Row {
  Bytes digest;
  // An index into the block-length table, not an offset in bytes; it stays valid when rows are
  // inserted before the table.
  std::uint32_t first_block = 0;
  std::uint64_t size = 0;
  std::uint64_t data_offset = 0;
};

struct Fields {
  Bytes bytes;
  std::uint32_t toc_length = 0;
  std::vector<Row> rows;
  std::uint64_t table_end = 0;  // where the data region begins: the first entry's data
  std::vector<std::uint32_t> values;
  // Bytes each entry takes in the file, summed from its blocks' values; with data_offset this
  // gives where its data ends.
  std::vector<std::uint64_t> stored;  // by entry
};

// Reads the raw fields without the plug-in or the packer, so a mistake shared by those two cannot
// hide here. The end of the table is taken from the lowest data offset and not from toc_length,
// because the layouts differ in whether that field counts the header.
Fields Parse(const Bytes& bytes) {
  Fields fields;
  fields.bytes = bytes;
  fields.toc_length = psarc::ReadBe32(bytes.data() + psarc::kTocLengthOffset);
  const std::uint32_t count = psarc::ReadBe32(bytes.data() + psarc::kTocEntryCountOffset);
  fields.table_end = bytes.size();
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint8_t* row = bytes.data() + psarc::kHeaderSize + kRow * i;
    Row parsed{Bytes(row, row + 16), psarc::ReadBe32(row + psarc::kTocFirstBlockOffset),
               psarc::ReadBe40(row + psarc::kTocSizeOffset), psarc::ReadBe40(row + psarc::kTocDataOffsetOffset)};
    // An entry without data says nothing about where the data begins, so its offset is passed
    // over. If no entry has data, table_end stays at the file's size.
    if (parsed.size > 0) fields.table_end = std::min(fields.table_end, parsed.data_offset);
    fields.rows.push_back(parsed);
  }
  // Reads 2-byte values from the last row up to the first data, unused ones included. An odd last
  // byte would be left unread.
  for (std::uint64_t at = psarc::kHeaderSize + kRow * count; at + 2 <= fields.table_end; at += 2) {
    fields.values.push_back(psarc::ReadBe16(bytes.data() + at));
  }
  for (const Row& row : fields.rows) {
    std::uint64_t stored = 0;
    for (std::uint64_t k = 0; row.size > 0 && k < psarc::BlockCount(row.size, kBlock); ++k) {
      // at() throws when a row points outside the table, so a wrong first_block ends the test with
      // an error and not with a stray read.
      const std::uint32_t value = fields.values.at(row.first_block + k);
      // A value of 0 stands for a full block stored raw. An entry of kBlock + 4000 bytes stored
      // raw has the values 0 and 4000, which add up to kBlock + 4000.
      stored += value == 0 ? kBlock : value;
    }
    fields.stored.push_back(stored);
  }
  return fields;
}

// Takes the bytes from `from` up to but not including `to`; the caller must keep from <= to <=
// size.
Bytes Slice(const Bytes& bytes, std::uint64_t from, std::uint64_t to) {
  return Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(from), bytes.begin() + static_cast<std::ptrdiff_t>(to));
}

// What a repack was asked to change, by the original's entries.
struct Changes {
  // Entry numbers of the original, with SIZE_MAX for none: no row has that number, so comparisons
  // with it need no separate flag.
  std::size_t changed = SIZE_MAX;
  Bytes changed_contents;
  std::size_t dropped = SIZE_MAX;
  std::vector<std::string> added;  // stored names
};

// The entries with data of `fields`, among `rows`, in the order of `key`.
std::vector<std::size_t> InOrder(const Fields& fields, std::vector<std::size_t> rows,
                                 std::uint64_t (*key)(const Row&)) {
  // `rows` is a copy, so erasing from it leaves the caller's list alone. Entries without data go
  // out because their offset and first block carry no order; the stable sort keeps rows with equal
  // keys in row order.
  rows.erase(std::remove_if(rows.begin(), rows.end(), [&](std::size_t r) { return fields.rows[r].size == 0; }),
             rows.end());
  std::stable_sort(rows.begin(), rows.end(),
                   [&](std::size_t a, std::size_t b) { return key(fields.rows[a]) < key(fields.rows[b]); });
  return rows;
}

std::uint64_t DataKey(const Row& row) { return row.data_offset; }
std::uint64_t BlockKey(const Row& row) { return row.first_block; }

// The bytes of the data region that belong to none of `rows`, in the file's order.
Bytes BytesOfNoEntry(const Fields& fields, const std::vector<std::size_t>& rows, std::uint64_t end) {
  // Walks the entries by data offset and collects what lies between one's end and the next one's
  // start. With table_end 100, an entry of 50 bytes at 100 and the next at 155, bytes 150 to 154
  // are collected. `end` lets the caller stop before data that was added. The entries must not
  // overlap, or a gap would have a negative length.
  Bytes left;
  std::uint64_t at = fields.table_end;
  for (std::size_t r : InOrder(fields, rows, DataKey)) {
    const Bytes gap = Slice(fields.bytes, at, fields.rows[r].data_offset);
    left.insert(left.end(), gap.begin(), gap.end());
    at = fields.rows[r].data_offset + fields.stored[r];
  }
  const Bytes tail = Slice(fields.bytes, at, end);
  left.insert(left.end(), tail.begin(), tail.end());
  return left;
}

// The values that belong to none of `rows`, in the table's order.
std::vector<std::uint32_t> ValuesOfNoEntry(const Fields& fields, const std::vector<std::size_t>& rows) {
  // Marks each value that a block of the given rows uses and returns the rest. With six values and
  // entries using 0 to 2, values 3 to 5 are left.
  std::vector<bool> used(fields.values.size(), false);
  for (std::size_t r : rows) {
    for (std::uint64_t k = 0; fields.rows[r].size > 0 && k < psarc::BlockCount(fields.rows[r].size, kBlock); ++k) {
      used[fields.rows[r].first_block + k] = true;
    }
  }
  std::vector<std::uint32_t> left;
  for (std::size_t k = 0; k < used.size(); ++k) {
    if (!used[k]) left.push_back(fields.values[k]);
  }
  return left;
}

// The new archive against the original: the header as it was but for toc_length and the count;
// the rows in the original's order, the added after them; every entry left alone with its
// digest, size, stored bytes and values as they were; the data in the original's order, the
// bytes between and after entries and the values no entry uses as they were.
void ExpectLikeOriginal(const Bytes& original_bytes, const Bytes& repacked_bytes, const Changes& changes) {
  const Fields original = Parse(original_bytes);
  const Fields repacked = Parse(repacked_bytes);
  // The names block is rewritten when a line goes or comes. A changed file alone must leave it
  // byte for byte as it was.
  const bool names_rewritten = changes.dropped != SIZE_MAX || !changes.added.empty();
  for (std::size_t at = 0; at < psarc::kHeaderSize; ++at) {
    // These two fields may differ and are checked below by what they must mean: toc_length against
    // the table's growth, the count by the number of rows.
    if (at >= psarc::kTocLengthOffset && at < psarc::kTocLengthOffset + 4) continue;
    if (at >= psarc::kTocEntryCountOffset && at < psarc::kTocEntryCountOffset + 4) continue;
    EXPECT_EQ(repacked.bytes[at], original.bytes[at]) << "header byte " << at;
  }
  // Compares growth and not the value itself, so it holds whether or not the field counts the
  // header. A changed file that needs one block more adds one 2-byte value, and both sides are 2.
  EXPECT_EQ(std::int64_t{repacked.toc_length} - std::int64_t{original.toc_length},
            static_cast<std::int64_t>(repacked.table_end) - static_cast<std::int64_t>(original.table_end));

  // Maps new rows to original ones: with four rows and entry 2 dropped it holds 0, 1, 3, so new
  // row 2 is original row 3.
  std::vector<std::size_t> kept;  // original rows, by new row
  for (std::size_t i = 0; i < original.rows.size(); ++i) {
    if (i != changes.dropped) kept.push_back(i);
  }
  ASSERT_EQ(repacked.rows.size(), kept.size() + changes.added.size());
  for (std::size_t j = 0; j < kept.size(); ++j) {
    const std::size_t i = kept[j];
    SCOPED_TRACE("entry #" + std::to_string(i));
    // Checked before the rewritten entries are passed over: the digest is of the name, so new
    // contents must not alter it.
    EXPECT_EQ(repacked.rows[j].digest, original.rows[i].digest);
    const bool rewritten = i == changes.changed || (i == 0 && names_rewritten);
    if (i == changes.changed) {
      EXPECT_EQ(repacked.rows[j].size, changes.changed_contents.size());
    }
    // A rewritten entry's stored bytes depend on how it was compressed, so they are not compared
    // here; what a reader gets from them is checked at the end.
    if (rewritten) continue;
    EXPECT_EQ(repacked.rows[j].size, original.rows[i].size);
    if (original.rows[i].size == 0) continue;
    // Each side is cut at its own offset. Data may move when an earlier entry grows, but the
    // stored bytes must be copied and not compressed anew.
    EXPECT_EQ(Slice(repacked.bytes, repacked.rows[j].data_offset, repacked.rows[j].data_offset + repacked.stored[j]),
              Slice(original.bytes, original.rows[i].data_offset, original.rows[i].data_offset + original.stored[i]));
    const std::uint64_t blocks = psarc::BlockCount(original.rows[i].size, kBlock);
    // The values are compared relative to each side's first_block, since a changed entry with more
    // blocks shifts the ones after it.
    EXPECT_EQ(std::vector<std::uint32_t>(repacked.values.begin() + repacked.rows[j].first_block,
                                         repacked.values.begin() + repacked.rows[j].first_block + blocks),
              std::vector<std::uint32_t>(original.values.begin() + original.rows[i].first_block,
                                         original.values.begin() + original.rows[i].first_block + blocks));
  }
  for (std::size_t k = 0; k < changes.added.size(); ++k) {
    // Digest is a fixed array and the parsed row holds Bytes, so the lambda converts it for the
    // comparison. The name hashed is the stored one, with its '/' in an archive of absolute names.
    EXPECT_EQ(repacked.rows[kept.size() + k].digest, [&] {
      const archive_builder::Digest digest = archive_builder::Md5Of(changes.added[k]);
      return Bytes(digest.begin(), digest.end());
    }());
  }

  // Every entry, rewritten ones included, keeps its place in the data's order and the table's.
  std::vector<std::size_t> all_new(kept.size());
  for (std::size_t j = 0; j < kept.size(); ++j) all_new[j] = j;
  for (const auto key : {DataKey, BlockKey}) {
    std::vector<std::size_t> old_order;
    for (std::size_t i : InOrder(original, kept, key)) old_order.push_back(i);
    std::vector<std::size_t> new_order;
    // kept[j] turns a new row into its original number; without that, the orders could not be
    // compared after an entry was dropped.
    for (std::size_t j : InOrder(repacked, all_new, key)) new_order.push_back(kept[j]);
    // An entry that was empty, or is now, has no place to keep.
    const auto both_have_data = [&](std::vector<std::size_t>& order) {
      // Takes out of both lists any entry that is without data on either side. InOrder has already
      // dropped it from one list, so leaving it in the other would report a difference in order
      // that is none.
      order.erase(std::remove_if(order.begin(), order.end(), [&](std::size_t i) {
                    const auto j = static_cast<std::size_t>(std::find(kept.begin(), kept.end(), i) - kept.begin());
                    return original.rows[i].size == 0 || repacked.rows[j].size == 0;
                  }),
                  order.end());
    };
    both_have_data(old_order);
    both_have_data(new_order);
    EXPECT_EQ(new_order, old_order) << (key == DataKey ? "in the data" : "in the table");
  }
  // Finds where the added files' data begins, or the end of the file if there is none. The
  // original's trailing bytes must come before that point, so the search for bytes of no entry
  // stops there.
  std::uint64_t added_start = repacked.bytes.size();
  for (std::size_t k = 0; k < changes.added.size(); ++k) {
    const Row& row = repacked.rows[kept.size() + k];
    if (row.size > 0) added_start = std::min(added_start, row.data_offset);
  }
  std::vector<std::size_t> original_all(original.rows.size());
  for (std::size_t i = 0; i < original_all.size(); ++i) original_all[i] = i;
  // The original side counts every entry as used, the dropped one too. The bytes before and after
  // a dropped entry must therefore both survive, and only its own data may go.
  EXPECT_EQ(BytesOfNoEntry(repacked, all_new, added_start),
            BytesOfNoEntry(original, original_all, original.bytes.size()));
  std::vector<std::size_t> repacked_all(repacked.rows.size());
  for (std::size_t j = 0; j < repacked_all.size(); ++j) repacked_all[j] = j;
  // Here the added rows are included, unlike for the data above: their values lie in the same
  // table and would otherwise be taken for unused ones.
  EXPECT_EQ(ValuesOfNoEntry(repacked, repacked_all), ValuesOfNoEntry(original, original_all));

  // What the plug-in reads: the changed entry's new bytes, the others' as they were.
  const std::map<std::string, Bytes> before = pack_fixture::ContentsByName(original_bytes);
  const std::map<std::string, Bytes> after = pack_fixture::ContentsByName(repacked_bytes);
  // The map of contents has lost the entry numbers. The original's listing gives them back, so
  // that `changed` and `dropped` can be matched with names.
  const testing_support::Listed listed = testing_support::ListThroughExports(original_bytes);
  for (std::size_t i = 1; i < listed.records.size(); ++i) {
    const std::string name = listed.records[i].name;
    if (i == changes.dropped) continue;
    ASSERT_EQ(after.count(name), 1u) << name;
    EXPECT_EQ(after.at(name), i == changes.changed ? changes.changed_contents : before.at(name)) << name;
  }
  // With three files and one dropped, 2 + 1 equals 3. The sum also fails if the dropped name is
  // still listed or if an entry nobody asked for has appeared.
  EXPECT_EQ(after.size() + (changes.dropped != SIZE_MAX ? 1 : 0), before.size() + changes.added.size());
}

class RepackTest : public ::testing::TestWithParam<LayoutCase> {
 protected:
  // Every test starts from the original and a folder "x" that psarc-host's own extract made from
  // it, so names renamed or numbered on disk are the real ones.
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(plugin_.Load(PluginModule::DefaultPath(), &error)) << error;
    original_ = GetParam().original(folder_.FsPath());
    original_path_ = folder_.FsPath() / "original.psarc";
    WriteBytes(original_path_, original_);
    host::ExtractOptions options;
    options.archive = original_path_.u8string();
    options.folder = (folder_.FsPath() / "x").u8string();
    options.jobs = 1;
    options.quiet = true;
    ::testing::internal::CaptureStderr();
    // The status is kept and asserted only after the capture has ended; a failure reported before
    // that would go into the captured text and be lost.
    const int status = host::RunExtract(plugin_, options);
    ::testing::internal::GetCapturedStderr();
    ASSERT_EQ(status, 0);
  }

  // u8path reads the text as UTF-8 on every platform, and the '/' in the names serves as a
  // separator on Windows as well.
  fs::path Extracted(const std::string& relative) const { return folder_.FsPath() / "x" / fs::u8path(relative); }

  archive_builder::PackOutcome RepackLike(bool drop_missing = false) {
    archive_builder::PackRequest request =
        pack_fixture::RequestFor(folder_.FsPath() / "repacked.psarc", {folder_.FsPath() / "x"});
    request.like = original_path_.u8string();
    request.drop_missing = drop_missing;
    request.force = true;
    return archive_builder::Pack(request);
  }

  Bytes Repacked() const { return ReadBytes(folder_.FsPath() / "repacked.psarc"); }

  PluginModule plugin_;
  TempFolder folder_;
  Bytes original_;
  fs::path original_path_;
};

TEST_P(RepackTest, UnchangedFilesGiveTheOriginalsBytes) {
  const archive_builder::PackOutcome outcome = RepackLike();
  ASSERT_TRUE(outcome.packed) << outcome.problem;
  EXPECT_EQ(Repacked(), original_);
  EXPECT_EQ(outcome.repack.changed + outcome.repack.added + outcome.repack.kept, 0u);
  // Together with the line above, this puts each file in the unchanged count; the names block is
  // in neither number.
  EXPECT_EQ(outcome.repack.unchanged, outcome.files);
}

TEST_P(RepackTest, OneChangedFileChangesOnlyItsEntry) {
  // Larger by more than a block: the entry takes another block, which moves the table's later
  // values and the data behind it.
  const Bytes contents = archive_builder::PatternBytes(ReadBytes(Extracted(GetParam().file)).size() + kBlock + 10, 77);
  // Overwrites the extracted file after its old size was read to choose the new one.
  WriteBytes(Extracted(GetParam().file), contents);
  const archive_builder::PackOutcome outcome = RepackLike();
  ASSERT_TRUE(outcome.packed) << outcome.problem;
  EXPECT_EQ(outcome.repack.changed, 1u);
  EXPECT_EQ(outcome.repack.added, 0u);
  Changes changes;
  changes.changed = GetParam().entry;
  changes.changed_contents = contents;
  ExpectLikeOriginal(original_, Repacked(), changes);
}

TEST_P(RepackTest, OneAddedFileGoesAfterTheEntries) {
  WriteBytes(Extracted("zz/added.txt"), archive_builder::PatternBytes(5000, 9));
  const archive_builder::PackOutcome outcome = RepackLike();
  ASSERT_TRUE(outcome.packed) << outcome.problem;
  EXPECT_EQ(outcome.repack.added, 1u);
  EXPECT_EQ(outcome.repack.changed, 0u);
  // The flags are a big-endian 32-bit field, so the low bits lie in its fourth byte, at offset +
  // 3.
  const bool absolute = (original_[psarc::kArchiveFlagsOffset + 3] & psarc::kArchiveFlagAbsoluteNames) != 0;
  Changes changes;
  changes.added = {absolute ? "/zz/added.txt" : "zz/added.txt"};
  ExpectLikeOriginal(original_, Repacked(), changes);
  const testing_support::Listed listed = testing_support::ListThroughExports(Repacked());
  ASSERT_EQ(listed.result, kQdxSuccess);
  // Added entries come last, and the listing shows the name without the leading '/' even where the
  // archive stores it with one.
  EXPECT_STREQ(listed.records.back().name, "zz/added.txt");
  EXPECT_EQ(pack_fixture::ContentsByName(Repacked()).at("zz/added.txt"), archive_builder::PatternBytes(5000, 9));
}

TEST_P(RepackTest, OneMissingFileKeepsItsEntryAsItIs) {
  fs::remove(Extracted(GetParam().file));
  const archive_builder::PackOutcome outcome = RepackLike();
  ASSERT_TRUE(outcome.packed) << outcome.problem;
  EXPECT_EQ(outcome.repack.kept, 1u);
  // Without drop_missing, a file that is gone is no change: its entry is copied, and the result
  // equals the original byte for byte.
  EXPECT_EQ(Repacked(), original_);
}

TEST_P(RepackTest, DropMissingLeavesOutOnlyTheEntryWithoutAFile) {
  fs::remove(Extracted(GetParam().file));
  const archive_builder::PackOutcome outcome = RepackLike(true);
  ASSERT_TRUE(outcome.packed) << outcome.problem;
  EXPECT_EQ(outcome.repack.dropped, 1u);
  EXPECT_EQ(outcome.repack.kept, 0u);
  Changes changes;
  // The names block must lose that entry's line as well. If it stayed, each later line would name
  // the entry before its own, which the check by name would show.
  changes.dropped = GetParam().entry;
  ExpectLikeOriginal(original_, Repacked(), changes);
}

// Runs each of the five tests over each of the nine layouts. Only function objects are stored in
// kLayouts, so an original is built in SetUp and not when the program starts.
INSTANTIATE_TEST_SUITE_P(Layouts, RepackTest, ::testing::ValuesIn(kLayouts),
                         [](const ::testing::TestParamInfo<LayoutCase>& info) { return info.param.label; });

// Archives and folders made here, for what --like refuses and for layouts extract cannot
// make on every system.
class RepackCaseTest : public ::testing::Test {
 protected:
  void SetUp() override { original_path_ = folder_.FsPath() / "original.psarc"; }

  // Packs `files` (under "in") like `original`.
  archive_builder::PackOutcome Repack(const Bytes& original, const std::map<std::string, Bytes>& files,
                                      std::vector<fs::path> inputs = {}) {
    WriteBytes(original_path_, original);
    pack_fixture::WriteTree(folder_.FsPath() / "in", files);
    // Without inputs the whole folder "in" is packed. A test passes its own list to give single
    // files from different folders.
    if (inputs.empty()) inputs = {folder_.FsPath() / "in"};
    archive_builder::PackRequest request =
        pack_fixture::RequestFor(folder_.FsPath() / "repacked.psarc", inputs);
    request.like = original_path_.u8string();
    return archive_builder::Pack(request);
  }

  Bytes Repacked() const { return ReadBytes(folder_.FsPath() / "repacked.psarc"); }

  // Nothing but the original and the inputs is left: no archive, no temporary.
  void ExpectNothingWritten() const {
    std::vector<std::string> left;
    // directory_iterator gives no fixed order, hence the sort below. The whole list is compared,
    // so a temporary archive under any name is noticed as well.
    for (const auto& item : fs::directory_iterator(folder_.FsPath())) left.push_back(item.path().filename().u8string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"in", "original.psarc"}));
  }

  TempFolder folder_;
  fs::path original_path_;
};

// Entry 1 is a.txt with one block and entry 2 b.bin with two. The tests pass the same contents as
// files, so nothing counts as changed unless they alter it.
Bytes TwoFiles() { return BuildLaidOut("a.txt\nb.bin\n", {{"a.txt", kText}, {"b.bin", kTwoBlocks}}); }

void PutBe32(Bytes* bytes, std::size_t at, std::uint32_t value) {
  // Writes the highest byte first: 4096 becomes 00 00 10 00. The four bytes must already exist in
  // the vector.
  for (int i = 0; i < 4; ++i) (*bytes)[at + i] = static_cast<std::uint8_t>(value >> (24 - 8 * i));
}

struct RefusalCase {
  const char* label;
  // A function and not the bytes, so the archive is built when its test runs; lambdas without a
  // capture convert to this type.
  Bytes (*original)();
  const char* reason;  // found in the problem
};

class RepackRefusalTest : public RepackCaseTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(RepackRefusalTest, ArchiveThePlugInDoesNotTakeIsRefusedBeforeAnythingIsWritten) {
  // The files are those TwoFiles holds, so the original's header is the only cause for refusal.
  // Unchanged files alone must not lead to a plain copy of an archive the plug-in does not take.
  const archive_builder::PackOutcome outcome =
      Repack(GetParam().original(), {{"a.txt", kText}, {"b.bin", kTwoBlocks}});
  EXPECT_FALSE(outcome.packed);
  EXPECT_NE(outcome.problem.find(GetParam().reason), std::string::npos) << outcome.problem;
  EXPECT_NE(outcome.problem.find("original.psarc"), std::string::npos) << outcome.problem;
  ExpectNothingWritten();
}

INSTANTIATE_TEST_SUITE_P(
    Originals, RepackRefusalTest,
    ::testing::Values(
        RefusalCase{"LzmaBlocks",
                    [] {
                      Bytes bytes = TwoFiles();
                      std::copy_n("lzma", 4, bytes.begin() + psarc::kCompressionOffset);
                      return bytes;
                    },
                    "lzma blocks"},
        RefusalCase{"BlocksOf4096Bytes",
                    [] {
                      Bytes bytes = TwoFiles();
                      PutBe32(&bytes, psarc::kBlockSizeOffset, 4096);
                      return bytes;
                    },
                    "blocks of 4096 bytes"},
        RefusalCase{"EncryptedTableOfContents",
                    [] {
                      Bytes bytes = TwoFiles();
                      PutBe32(&bytes, psarc::kArchiveFlagsOffset, psarc::kArchiveFlagEncryptedToc);
                      return bytes;
                    },
                    "encrypted"},
        RefusalCase{"NotAnArchive", [] { return TextOf("plain text, long enough to hold a header"); },
                    "not a PSARC file"}),
    [](const ::testing::TestParamInfo<RefusalCase>& info) { return info.param.label; });

// A toc_length that reaches into the data: the plug-in reads the entries all the same, but the
// data region cannot be told from the table, so only unchanged files can follow the original.
Bytes TableRunningIntoTheData() {
  Bytes bytes = TwoFiles();
  // Adds 40 to the field and moves nothing, so by the header the table ends inside the first 40
  // bytes of data.
  PutBe32(&bytes, psarc::kTocLengthOffset, psarc::ReadBe32(bytes.data() + psarc::kTocLengthOffset) + 40);
  return bytes;
}

TEST_F(RepackCaseTest, OriginalWhoseTableRunsIntoTheDataIsCopiedWhenNothingChanges) {
  const archive_builder::PackOutcome outcome = Repack(TableRunningIntoTheData(), {{"a.txt", kText}, {"b.bin", kTwoBlocks}});
  ASSERT_TRUE(outcome.packed) << outcome.problem;
  // With nothing changed no part has to be placed anew, so the archive can be copied as it is, its
  // odd toc_length included.
  EXPECT_EQ(Repacked(), TableRunningIntoTheData());
}

TEST_F(RepackCaseTest, ChangedFileForAnOriginalWhoseBlocksTheTableDoesNotPlaceIsRefused) {
  // kNoise differs from the stored kText, so a.txt would have to be rewritten and the data behind
  // it moved, which needs a known border between table and data.
  const archive_builder::PackOutcome outcome = Repack(TableRunningIntoTheData(), {{"a.txt", kNoise}, {"b.bin", kTwoBlocks}});
  EXPECT_FALSE(outcome.packed);
  EXPECT_NE(outcome.problem.find("block-length table runs into the entries' data"), std::string::npos)
      << outcome.problem;
  ExpectNothingWritten();
}

TEST_F(RepackCaseTest, AddedFileForAnOriginalWhoseBlocksTheTableDoesNotPlaceIsRefused) {
  const archive_builder::PackOutcome outcome =
      Repack(TableRunningIntoTheData(), {{"a.txt", kText}, {"b.bin", kTwoBlocks}, {"c.txt", kText}});
  EXPECT_FALSE(outcome.packed);
  EXPECT_NE(outcome.problem.find("only a repack of unchanged files"), std::string::npos) << outcome.problem;
  ExpectNothingWritten();
}

// Readers of an archive that ignores case take "a.txt" and "A.txt" for one name.
TEST_F(RepackCaseTest, TwoFilesForOneEntryOfAnArchiveThatIgnoresCaseAreRefused) {
  archive_builder::ArchiveOptions options;
  options.archive_flags = psarc::kArchiveFlagIgnoreCase;
  const Bytes original = BuildLaidOut("a.txt\n", {{"a.txt", kText}}, options);
  // The second file lies in another folder, because on a file system that ignores case the two
  // could not lie side by side. Given as single files, both are packed under their bare names.
  WriteBytes(folder_.FsPath() / "other" / "A.txt", kNoise);
  const archive_builder::PackOutcome outcome =
      Repack(original, {{"a.txt", kText}}, {folder_.FsPath() / "in" / "a.txt", folder_.FsPath() / "other" / "A.txt"});
  EXPECT_FALSE(outcome.packed);
  EXPECT_NE(outcome.problem.find("\"a.txt\" and \"A.txt\" both stand for entry #1 \"a.txt\""), std::string::npos)
      << outcome.problem;
  // ExpectNothingWritten does not fit here, as it would stumble over the folder "other"; only the
  // archive's absence is checked.
  EXPECT_FALSE(fs::exists(folder_.FsPath() / "repacked.psarc"));
}

TEST_F(RepackCaseTest, FileDifferingOnlyInCaseStandsForTheEntryOfAnArchiveThatIgnoresCase) {
  archive_builder::ArchiveOptions options;
  options.archive_flags = psarc::kArchiveFlagIgnoreCase;
  const Bytes original = BuildLaidOut("Data/File.XML\n", {{"Data/File.XML", kText}}, options);
  const archive_builder::PackOutcome outcome = Repack(original, {{"data/file.xml", kText}});
  ASSERT_TRUE(outcome.packed) << outcome.problem;
  EXPECT_EQ(outcome.repack.unchanged, 1u);
  // The repacked archive keeps the spelling "Data/File.XML"; taking over the file's lower-case
  // name would alter the names block and the digest.
  EXPECT_EQ(Repacked(), original);
}

// Where the file system takes "Read.me" and "read.me" for one name, extract writes the later
// as "read (2).me"; that file stands for the entry it came from.
TEST_F(RepackCaseTest, CasePairNumberedByACaseBlindFileSystemGivesTheOriginalsBytes) {
  const Bytes original = BuildLaidOut("Read.me\nread.me\n", {{"Read.me", kText}, {"read.me", kNoise}});
  // The numbered file is written directly and not by extract, so the case is tested on file
  // systems that tell case apart as well.
  const archive_builder::PackOutcome outcome = Repack(original, {{"Read.me", kText}, {"read (2).me", kNoise}});
  ASSERT_TRUE(outcome.packed) << outcome.problem;
  EXPECT_EQ(outcome.repack.unchanged, 2u);
  EXPECT_EQ(Repacked(), original);
}

// Two entries over the same blocks, as writers that store equal files once make them.
Bytes SharedBlocks() {
  std::vector<archive_builder::EntrySpec> entries;
  entries.push_back(archive_builder::EntryOf(TextOf("one.txt\ntwo.txt\n"), Storage::kZlib));
  entries.push_back(archive_builder::EntryOf(kTwoBlocks, Storage::kZlib));
  entries.back().name_digest = archive_builder::Md5Of("one.txt");
  // Built with one file, although the names text already has two lines; the second row is put in
  // by hand below.
  archive_builder::BuiltArchive built = archive_builder::BuildArchive(entries);
  // A second row that names the first entry's blocks, and a second name.
  Bytes& bytes = built.bytes;
  const std::size_t rows_end = psarc::kHeaderSize + kRow * 2;
  // Copied out first: inserting a part of a vector into the same vector is not allowed, since the
  // insertion moves what the iterators point to.
  const Bytes second_row(bytes.begin() + psarc::kHeaderSize + kRow, bytes.begin() + static_cast<std::ptrdiff_t>(rows_end));
  bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(rows_end), second_row.begin(), second_row.end());
  const archive_builder::Digest two = archive_builder::Md5Of("two.txt");
  std::copy(two.begin(), two.end(), bytes.begin() + static_cast<std::ptrdiff_t>(rows_end));
  PutBe32(&bytes, psarc::kTocEntryCountOffset, 3);
  // The table region grew by one row, so the field grows by kRow along with the entry count.
  PutBe32(&bytes, psarc::kTocLengthOffset, psarc::ReadBe32(bytes.data() + psarc::kTocLengthOffset) + kRow);
  for (std::size_t row = 0; row < 3; ++row) {
    std::uint8_t* offset = bytes.data() + psarc::kHeaderSize + kRow * row + psarc::kTocDataOffsetOffset;
    // The new row pushed all data back by kRow bytes, so the offset in each of the three rows
    // moves by as much. first_block needs no change, being an index into the table.
    const std::uint64_t moved = psarc::ReadBe40(offset) + kRow;
    // The offset is a 5-byte big-endian number: the shifts run 32, 24, 16, 8, 0.
    for (int i = 0; i < 5; ++i) offset[i] = static_cast<std::uint8_t>(moved >> (32 - 8 * i));
  }
  return bytes;
}

TEST_F(RepackCaseTest, EntriesSharingBlocksAreCopiedWhenUnchanged) {
  const archive_builder::PackOutcome outcome = Repack(SharedBlocks(), {{"one.txt", kTwoBlocks}, {"two.txt", kTwoBlocks}});
  ASSERT_TRUE(outcome.packed) << outcome.problem;
  EXPECT_EQ(Repacked(), SharedBlocks());
}

TEST_F(RepackCaseTest, ChangedEntryThatSharesItsBlocksIsRefused) {
  // Only two.txt changes. New blocks written in place of the shared ones would change one.txt as
  // well, so the repack stops and names both entries.
  const archive_builder::PackOutcome outcome = Repack(SharedBlocks(), {{"one.txt", kTwoBlocks}, {"two.txt", kText}});
  EXPECT_FALSE(outcome.packed);
  EXPECT_NE(outcome.problem.find("entry #2 shares its stored blocks with entry #1"), std::string::npos)
      << outcome.problem;
  ExpectNothingWritten();
}

// A names block that names fewer entries than there are: a name added after its lines would
// name an entry of the original instead.
TEST_F(RepackCaseTest, FileAddedAfterEntriesTheNamesBlockDoesNotNameIsRefused) {
  // One line for two files: a line "added.txt" put after "a.txt" would be the second line and so
  // name entry 2, the unnamed one, and not the added entry 3.
  const Bytes original = BuildLaidOut("a.txt", {{"a.txt", kText}, {"unnamed", kNoise}});
  const archive_builder::PackOutcome outcome =
      Repack(original, {{"a.txt", kText}, {"added.txt", kText}});
  EXPECT_FALSE(outcome.packed);
  EXPECT_NE(outcome.problem.find("names block names 1 of its 2 entries"), std::string::npos) << outcome.problem;
  ExpectNothingWritten();
}

// The build must define PSARC_SAMPLES_DIR as a string with the samples' folder.
const fs::path kSamples = PSARC_SAMPLES_DIR;

// The real archives of other writers, extracted by psarc-host and packed back unchanged.
TEST(RepackSamplesTest, SamplesPsarcHostExtractsComeBackByteForByte) {
  // One sample stands for the set: without toolkit.psarc the test is skipped, but if it is there
  // and another is not, the loop fails.
  if (!fs::exists(kSamples / "toolkit.psarc")) GTEST_SKIP() << "no sample archives at " << kSamples;
  PluginModule plugin;
  std::string error;
  ASSERT_TRUE(plugin.Load(PluginModule::DefaultPath(), &error)) << error;
  for (const char* sample : {"toolkit.psarc", "psar-zlib.psarc", "absolute-names.psarc"}) {
    SCOPED_TRACE(sample);
    // A new folder for each sample, so files extracted from one cannot be packed as additions to
    // the next.
    const TempFolder folder;
    host::ExtractOptions options;
    options.archive = (kSamples / sample).u8string();
    options.folder = (folder.FsPath() / "x").u8string();
    options.quiet = true;
    ASSERT_EQ(host::RunExtract(plugin, options), 0);
    archive_builder::PackRequest request =
        pack_fixture::RequestFor(folder.FsPath() / "repacked.psarc", {folder.FsPath() / "x"});
    // The sample itself is the model, so its layout and every stored byte are expected back,
    // whichever writer made it.
    request.like = options.archive;
    const archive_builder::PackOutcome outcome = archive_builder::Pack(request);
    ASSERT_TRUE(outcome.packed) << outcome.problem;
    EXPECT_EQ(ReadBytes(folder.FsPath() / "repacked.psarc"), ReadBytes(kSamples / sample));
  }
}

}  // namespace
