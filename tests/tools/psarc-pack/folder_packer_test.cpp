/*
 * Packs small folder trees and checks three things: the outcome reported, the archive's bytes and
 * what is left on disk. Most tests go through Pack in one call; those that must step in between
 * the reading of the folder and the writing of the archive hold a Packer and call Prepare, then
 * Write. Archives are checked both by unpacking them to a map of names and contents and by reading
 * raw table of contents fields through TocEntryOf. Every test that writes to disk does so in its
 * own TempFolder, mostly with the input under "in" and the archive beside it, so that a stray file
 * shows in a plain listing.
 */
#include "tools/psarc-pack/folder_packer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>

#include "psarc/format.h"
#include "tests/support/plugin_driver.h"
#include "tests/support/read_back.h"
#include "tests/support/temp_file.h"
#include "tests/support/temp_folder.h"
#include "tests/tools/psarc-pack/pack_fixture.h"
#include "tools/archive_builder/shaped_entries.h"
#include "tools/common/system/name_comparison.h"
#include "tools/psarc-pack/archive_output.h"

namespace {

// Sizes that must meet a block's edge are written in terms of this, so they stay at the edge
// whatever its value.
constexpr std::uint32_t kBlock = psarc::kAcceptedBlockSize;

using archive_builder::Bytes;
using pack_fixture::ContentsByName;
using testing_support::ReadBack;
using testing_support::TempFolder;
using pack_fixture::WriteBytes;
namespace fs = std::filesystem;

// Wraps one folder in the list the fixture's function of the same name takes, as nearly every test
// here packs a single folder.
archive_builder::PackRequest RequestFor(const fs::path& archive, const fs::path& folder) {
  return pack_fixture::RequestFor(archive, {folder});
}

// One table of contents entry as numbers. first_block is an index into the block-size table, size
// is the unpacked length, and data_offset counts from the archive's first byte, header included.
struct TocFields {
  Bytes name_digest;
  std::uint32_t first_block;
  std::uint64_t size;
  std::uint64_t data_offset;
};

// Index 0 is the names block, so the first file is entry 1. The index must lie within the table,
// since the address is worked out from it without a look at the archive's length.
TocFields TocEntryOf(const Bytes& archive, std::size_t index) {
  // An entry is 30 bytes: 16 of digest, 4 for the first block, then 5 each for the two 40-bit
  // numbers. Entry 2 thus starts 60 bytes after the header.
  const std::uint8_t* entry = archive.data() + psarc::kHeaderSize + 30 * index;
  return TocFields{Bytes(entry + psarc::kTocNameDigestOffset, entry + psarc::kTocNameDigestOffset + 16),
                   psarc::ReadBe32(entry + psarc::kTocFirstBlockOffset),
                   psarc::ReadBe40(entry + psarc::kTocSizeOffset),
                   psarc::ReadBe40(entry + psarc::kTocDataOffsetOffset)};
}

// Entries with data lie back to back from the end of the table of contents on, in its order, and
// use the block-size table's values one after another. Empty entries claim nothing (a writer may
// leave anything in their fields).
void ExpectLaidOutInTocOrder(const Bytes& archive, const char* writer) {
  const testing_support::Listed listed = testing_support::ListThroughExports(archive);
  // A failed ASSERT returns from this helper alone; the calling test goes on with its next line.
  ASSERT_EQ(listed.result, kQdxSuccess) << writer;
  // toc_length takes in the header, the entries and the block-size table, so it is also the offset
  // of the first stored byte.
  std::uint64_t offset = psarc::ReadBe32(archive.data() + psarc::kTocLengthOffset);
  std::uint32_t block = 0;
  // The listing gives the names block as record 0, which lets one index serve both the records and
  // the table: two files make three records.
  for (std::size_t i = 0; i < listed.records.size(); ++i) {
    const TocFields entry = TocEntryOf(archive, i);
    if (entry.size == 0) continue;
    EXPECT_EQ(entry.data_offset, offset) << writer << ", entry " << i;
    EXPECT_EQ(entry.first_block, block) << writer << ", entry " << i;
    // The two counters advance by different lengths: the offset by what the entry takes up in the
    // archive, the block index by what it unpacks to. An entry of 3 * kBlock + 5 bytes uses four
    // block-size values however well it compressed.
    offset += listed.records[i].stored_size;
    block += static_cast<std::uint32_t>(psarc::BlockCount(entry.size, kBlock));
  }
  // The last entry must end where the archive does, so neither a missing tail nor bytes after the
  // data pass.
  EXPECT_EQ(offset, archive.size()) << writer;
}

// The build passes this path in as a macro. The folder may be absent, in which case the test that
// needs it skips itself.
const fs::path kSamples = PSARC_SAMPLES_DIR;

// The peer archiver's archive of the same files is the reference: a toc_length that leaves out
// the header, or placeholder digests, would make the peer misread the archive.
TEST(FolderPackerTest, HeaderTableOfContentsAndDigestsMatchThePeerArchiversForTheSameFiles) {
  const fs::path sample = kSamples / "psar-zlib.psarc";
  if (!fs::exists(sample)) GTEST_SKIP() << "no sample archives at " << kSamples;
  const Bytes peer = ReadBack(sample.u8string());
  // The input files come out of the peer's own archive, so both archives hold the same names and
  // bytes without a second copy of the files among the samples.
  const std::map<std::string, Bytes> files = ContentsByName(peer);
  // The toc_length worked out below holds for four files only, so another sample must stop the
  // test here.
  ASSERT_EQ(files.size(), 4u);
  const TempFolder folder;
  for (const auto& [name, contents] : files) WriteBytes(folder.FsPath() / "in" / name, contents);
  const fs::path archive = folder.FsPath() / "packed.psarc";

  const archive_builder::PackOutcome outcome = archive_builder::Pack(RequestFor(archive, folder.FsPath() / "in"));
  ASSERT_TRUE(outcome.packed) << outcome.problem;
  const Bytes ours = ReadBack(archive.u8string());

  // The same names take the same blocks, so even toc_length agrees, header bytes and all.
  ASSERT_GE(ours.size(), psarc::kHeaderSize);
  EXPECT_EQ(Bytes(ours.begin(), ours.begin() + psarc::kHeaderSize),
            Bytes(peer.begin(), peer.begin() + psarc::kHeaderSize));
  // Worked out by hand, so that both archives being wrong alike would show: 32 bytes of header,
  // five entries of 30 (the names block and four files) and nine block sizes of 2 bytes make 200.
  EXPECT_EQ(psarc::ReadBe32(ours.data() + psarc::kTocLengthOffset), 32u + 5 * 30 + 9 * 2);

  const testing_support::Listed peer_listed = testing_support::ListThroughExports(peer);
  const testing_support::Listed our_listed = testing_support::ListThroughExports(ours);
  ASSERT_EQ(our_listed.count, peer_listed.count);
  // Digests are paired by name, not by index, so the comparison does not rest on both archivers
  // listing the files in one order.
  std::map<std::string, Bytes> peer_digests;
  for (std::size_t i = 0; i < peer_listed.records.size(); ++i) {
    peer_digests[peer_listed.records[i].name] = TocEntryOf(peer, i).name_digest;
  }
  for (std::size_t i = 0; i < our_listed.records.size(); ++i) {
    const std::string name = our_listed.records[i].name;
    // A name the peer lacks makes operator[] add an empty digest, which cannot equal sixteen
    // bytes, so it fails here too.
    EXPECT_EQ(TocEntryOf(ours, i).name_digest, peer_digests[name]) << name;
  }
  EXPECT_EQ(TocEntryOf(ours, 0).name_digest, Bytes(16, 0));
  // With the same names inside, a difference can only come from how they are joined: a line feed
  // after the last name, for one, would make the block a byte longer.
  EXPECT_EQ(TocEntryOf(ours, 0).size, TocEntryOf(peer, 0).size) << "the names block";

  // Checking the peer's archive first shows that the helper's idea of the layout holds for an
  // archive this packer did not write.
  ExpectLaidOutInTocOrder(peer, "peer");
  ExpectLaidOutInTocOrder(ours, "psarc-pack");
  EXPECT_EQ(ContentsByName(ours), files);
}

// The four files cover a short last block (3 * kBlock + 5 bytes take four blocks), a block that
// does not compress, an empty file two folders down and a name with a space in it.
TEST(FolderPackerTest, RoundTripThroughThePluginGivesEveryFileUnderItsPath) {
  const TempFolder folder;
  const std::map<std::string, Bytes> files = {
      {"a", archive_builder::PatternBytes(3 * kBlock + 5, 1)},
      {"data/noise.bin", archive_builder::NoiseBytes(kBlock, 2)},  // one full block stored raw
      {"data/deep/empty", {}},
      {"message digest", archive_builder::NoiseBytes(700, 3)},
  };
  for (const auto& [name, contents] : files) WriteBytes(folder.FsPath() / "in" / name, contents);
  const fs::path archive = folder.FsPath() / "packed.psarc";
  const archive_builder::PackOutcome outcome = archive_builder::Pack(RequestFor(archive, folder.FsPath() / "in"));
  ASSERT_TRUE(outcome.packed) << outcome.problem;
  EXPECT_EQ(outcome.files, files.size());
  EXPECT_TRUE(outcome.skipped.empty());
  const Bytes packed = ReadBack(archive.u8string());
  EXPECT_EQ(ContentsByName(packed), files);
  ExpectLaidOutInTocOrder(packed, "psarc-pack");
  // Sorted by name: "a" comes first, and its digest is that of MD5's reference message "a".
  EXPECT_EQ(TocEntryOf(packed, 1).name_digest,
            (Bytes{0x0c, 0xc1, 0x75, 0xb9, 0xc0, 0xf1, 0xb6, 0xa8, 0x31, 0xc3, 0x99, 0xe2, 0x69,
                   0x77, 0x26, 0x61}));
}

// Pre-compressed files are packed raw, since compressing them does not shrink them, in blocks
// that fill their room; the plug-in must hand them back as they are, not inflated.
TEST(FolderPackerTest, FilesThatAreZlibStreamsComeBackUnchanged) {
  const TempFolder folder;
  Bytes stream_after_a_block = archive_builder::PatternBytes(kBlock, 4);
  const Bytes last_block = archive_builder::ZlibStreamAsLongAsItsInput(1000, 6);
  // The stream starts exactly at the second block, so a reader meets its head where a compressed
  // block's head would stand. In the other file the stream is the whole content.
  stream_after_a_block.insert(stream_after_a_block.end(), last_block.begin(), last_block.end());
  const std::map<std::string, Bytes> files = {
      {"blob.zlib", archive_builder::ZlibStreamAsLongAsItsInput(3000)},
      {"pack/last-block.bin", stream_after_a_block},
  };
  for (const auto& [name, contents] : files) WriteBytes(folder.FsPath() / "in" / name, contents);
  const fs::path archive = folder.FsPath() / "packed.psarc";
  const archive_builder::PackOutcome outcome = archive_builder::Pack(RequestFor(archive, folder.FsPath() / "in"));
  ASSERT_TRUE(outcome.packed) << outcome.problem;
  EXPECT_EQ(ContentsByName(ReadBack(archive.u8string())), files);
}

// The bytes standing at the path first are no archive. The refused pack must leave them exactly as
// they were, and after the forced one the path must hold an archive that lists x.txt.
TEST(FolderPackerTest, ExistingArchiveIsReplacedOnlyWithForce) {
  const TempFolder folder;
  WriteBytes(folder.FsPath() / "in" / "x.txt", archive_builder::PatternBytes(50, 1));
  const fs::path archive = folder.FsPath() / "packed.psarc";
  const Bytes earlier = {'e', 'a', 'r', 'l', 'i', 'e', 'r'};
  WriteBytes(archive, earlier);
  archive_builder::PackRequest request = RequestFor(archive, folder.FsPath() / "in");

  const archive_builder::PackOutcome refused = archive_builder::Pack(request);
  EXPECT_FALSE(refused.packed);
  EXPECT_NE(refused.problem.find("--force"), std::string::npos) << refused.problem;
  EXPECT_EQ(ReadBack(archive.u8string()), earlier);

  request.force = true;
  const archive_builder::PackOutcome replaced = archive_builder::Pack(request);
  ASSERT_TRUE(replaced.packed) << replaced.problem;
  EXPECT_EQ(ContentsByName(ReadBack(archive.u8string())).count("x.txt"), 1u);
}

// Where a rename cannot replace, the file at ARCHIVE goes first; a folder standing there once
// went with it.
TEST(FolderPackerTest, FolderAtTheArchivesPathIsNeverReplacedEvenWithForce) {
  const TempFolder folder;
  WriteBytes(folder.FsPath() / "in" / "x.txt", archive_builder::PatternBytes(50, 1));
  const fs::path archive = folder.FsPath() / "packed.psarc";
  // It stays empty on purpose: std::filesystem::remove deletes an empty folder as readily as a
  // file but fails on one that holds something, so the empty one is the case that could be lost.
  fs::create_directories(archive);
  archive_builder::PackRequest request = RequestFor(archive, folder.FsPath() / "in");
  request.force = true;
  const archive_builder::PackOutcome outcome = archive_builder::Pack(request);
  EXPECT_FALSE(outcome.packed);
  EXPECT_FALSE(outcome.problem.empty());
  EXPECT_TRUE(fs::is_directory(archive));
  // The count also catches a temporary left by the failed pack, which would be a third item.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder.FsPath()), fs::directory_iterator()), 2)
      << "only the input folder and the folder at the archive's path stay";
}

// "psarc-pack tree new.psarc": the folder where the archive goes and an archive that is not
// there are the two the other way round, and told so.
TEST(FolderPackerTest, ArchiveAndFolderTheOtherWayRoundAreToldSo) {
  const TempFolder folder;
  WriteBytes(folder.FsPath() / "tree" / "x.txt", archive_builder::PatternBytes(50, 1));
  const std::string tree = (folder.FsPath() / "tree").u8string();
  const std::string archive = (folder.FsPath() / "new.psarc").u8string();
  // The arguments are swapped here: the existing folder is given as the archive, and a path where
  // nothing stands as the folder to pack.
  const archive_builder::PackOutcome outcome =
      archive_builder::Pack(RequestFor(folder.FsPath() / "tree", folder.FsPath() / "new.psarc"));
  EXPECT_FALSE(outcome.packed);
  // The message is compared whole because its use lies in the command at its end, which must give
  // the two paths in the right order.
  EXPECT_EQ(outcome.problem, "\"" + tree + "\" is a folder and \"" + archive +
                                 "\" is not there: the archive comes first, as in \"psarc-pack " +
                                 archive + " " + tree + "\"");
  EXPECT_FALSE(fs::exists(archive));
}

// The console's bar hears of a large file block by block while it is packed, not only once it
// is whole.
TEST(FolderPackerTest, LargeFileIsToldBlockByBlockBeforeItIsPacked) {
  const TempFolder folder;
  // Ten full blocks and one of 100 bytes, so eleven reads are due.
  const std::uint64_t size = 10 * kBlock + 100;
  WriteBytes(folder.FsPath() / "in" / "big.bin", archive_builder::NoiseBytes(size, 1));
  std::vector<std::uint64_t> reads;
  std::uint64_t read_when_packed = 0;
  archive_builder::PackObserver observer;
  observer.blocks_read = [&](std::uint64_t bytes) { reads.push_back(bytes); };
  // The sum is taken at the moment the file is told as packed. Blocks told after that would be
  // missing from it, and the comparison with the size would fail.
  observer.file_packed = [&](const archive_builder::FileToPack&) {
    for (std::uint64_t bytes : reads) read_when_packed += bytes;
  };
  const archive_builder::PackOutcome outcome = archive_builder::Pack(
      RequestFor(folder.FsPath() / "a.psarc", folder.FsPath() / "in"), observer);
  ASSERT_TRUE(outcome.packed) << outcome.problem;
  // Exactly eleven also means that the names block, which is read from no file, is not told as a
  // read.
  EXPECT_EQ(reads.size(), 11u);
  EXPECT_EQ(read_when_packed, size);
}

// Packing into the folder being packed must not read the archive while it is being written.
TEST(FolderPackerTest, ArchiveInsideTheFolderIsLeftOutWhenReplaced) {
  const TempFolder folder;
  WriteBytes(folder.FsPath() / "x.txt", archive_builder::PatternBytes(50, 1));
  // The folder packed is the one the archive goes into, unlike in the other tests. The first run
  // finds only x.txt; the second also finds the first run's archive there.
  archive_builder::PackRequest request = RequestFor(folder.FsPath() / "self.psarc", folder.FsPath());
  ASSERT_TRUE(archive_builder::Pack(request).packed);
  request.force = true;
  const archive_builder::PackOutcome again = archive_builder::Pack(request);
  ASSERT_TRUE(again.packed) << again.problem;
  EXPECT_EQ(again.files, 1u);
  // The old archive must be reported, not dropped in silence: one file packed and one skipped
  // account for both files in the folder.
  ASSERT_EQ(again.skipped.size(), 1u);
  EXPECT_NE(again.skipped[0].find("self.psarc"), std::string::npos);
}

TEST(FolderPackerTest, SymbolicLinksAreReportedAsSkipped) {
  const TempFolder folder;
  WriteBytes(folder.FsPath() / "in" / "real.txt", archive_builder::PatternBytes(50, 1));
  std::error_code error;
  // The target is relative to the link's own folder, so the link leads to a file that exists. A
  // packer that followed it would store the same bytes twice and list two names.
  fs::create_symlink("real.txt", folder.FsPath() / "in" / "link.txt", error);
  if (error) GTEST_SKIP() << "this file system makes no symbolic links: " << error.message();
  const fs::path archive = folder.FsPath() / "packed.psarc";
  const archive_builder::PackOutcome outcome = archive_builder::Pack(RequestFor(archive, folder.FsPath() / "in"));
  ASSERT_TRUE(outcome.packed) << outcome.problem;
  // Links have a list of their own; skipped stays empty, so a caller can tell the two apart.
  EXPECT_EQ(outcome.links, std::vector<std::string>{"link.txt"});
  EXPECT_TRUE(outcome.skipped.empty());
  const auto contents = ContentsByName(ReadBack(archive.u8string()));
  EXPECT_EQ(contents.size(), 1u);
  EXPECT_EQ(contents.count("real.txt"), 1u);
}

// A line feed in a name would end it early in the names block and shift every later name onto
// the wrong entry.
TEST(FolderPackerTest, NameHoldingALineFeedIsRefusedAndNoArchiveIsLeft) {
  const TempFolder folder;
  std::error_code error;
  // The folder is made first, with an error code, so that a file system that refuses such a name
  // leads to a skip and not to a failure. The line feed sits in a folder's name, so a check of
  // file names alone would miss it.
  fs::create_directories(folder.FsPath() / "in" / "two\nlines", error);
  if (error) GTEST_SKIP() << "this file system takes no line feed in names: " << error.message();
  WriteBytes(folder.FsPath() / "in" / "two\nlines" / "f.txt", archive_builder::PatternBytes(50, 1));
  // Sorts after the refused name, so this is an entry whose name would be shifted.
  WriteBytes(folder.FsPath() / "in" / "z.txt", archive_builder::PatternBytes(50, 2));
  const fs::path archive = folder.FsPath() / "packed.psarc";
  const archive_builder::PackOutcome outcome = archive_builder::Pack(RequestFor(archive, folder.FsPath() / "in"));
  EXPECT_FALSE(outcome.packed);
  EXPECT_NE(outcome.problem.find("line feed"), std::string::npos) << outcome.problem;
  EXPECT_FALSE(fs::exists(archive));
}

// Every reader takes a '\' in a name for a folder separator: a Linux file "back\slash" would
// come back as "back/slash". On Windows the '\' separates the folders the file was read from.
TEST(FolderPackerTest, NameHoldingABackslashIsRefusedNativelyAndNoArchiveIsLeft) {
  const TempFolder folder;
  WriteBytes(folder.FsPath() / "in" / "back\\slash" / "f.txt", archive_builder::PatternBytes(50, 1));
  WriteBytes(folder.FsPath() / "in" / "z.txt", archive_builder::PatternBytes(50, 2));
  const fs::path archive = folder.FsPath() / "packed.psarc";
  const archive_builder::PackOutcome outcome = archive_builder::Pack(RequestFor(archive, folder.FsPath() / "in"));
  // Where the backslash separates folders, WriteBytes made "slash" inside "back", no name holds a
  // backslash, and the pack must succeed with '/' in the stored name. Elsewhere "back\slash" is a
  // single folder and must be refused.
  if (host::BackslashSeparatesFolders()) {
    ASSERT_TRUE(outcome.packed) << outcome.problem;
    const std::map<std::string, Bytes> contents = ContentsByName(ReadBack(archive.u8string()));
    EXPECT_EQ(contents.count("back/slash/f.txt"), 1u);
    EXPECT_EQ(contents.size(), 2u);
    return;
  }
  EXPECT_FALSE(outcome.packed);
  EXPECT_NE(outcome.problem.find("\"back\\slash/f.txt\": the name holds a backslash"), std::string::npos)
      << outcome.problem;
  EXPECT_NE(outcome.problem.find("it cannot be read back as it was written"), std::string::npos)
      << outcome.problem;
  EXPECT_FALSE(fs::exists(archive));
}

// Neither path exists here. That sets it apart from the swapped arguments above, where the
// archive's path is a folder and the message is a different one.
TEST(FolderPackerTest, MissingFolderIsAProblemWithItsReason) {
  const TempFolder folder;
  const fs::path archive = folder.FsPath() / "packed.psarc";
  const archive_builder::PackOutcome outcome = archive_builder::Pack(RequestFor(archive, folder.FsPath() / "none"));
  EXPECT_FALSE(outcome.packed);
  EXPECT_NE(outcome.problem.find("none"), std::string::npos) << outcome.problem;
  EXPECT_FALSE(fs::exists(archive));
}

}  // namespace

namespace {

// Fourteen files around the block edges, seven sizes in two kinds, and thirty small ones. The
// small names are not zero-padded, so "small/10" sorts before "small/2" and the order they are
// made in is not the order by name.
std::map<std::string, Bytes> MixedTree() {
  std::map<std::string, Bytes> files;
  // In blocks: none for 0, one for each size up to kBlock, two for kBlock + 1 and four for 3 *
  // kBlock + 7.
  const std::size_t sizes[] = {0, 1, 100, kBlock - 1, kBlock, kBlock + 1, 3 * kBlock + 7};
  // Counts up with every file, so no two are made from the same seed and contents swapped between
  // entries of one size can show.
  std::uint32_t seed = 1;
  for (std::size_t size : sizes) {
    files["text/" + std::to_string(size)] = archive_builder::PatternBytes(size, seed++);
    files["noise/" + std::to_string(size)] = archive_builder::NoiseBytes(size, seed++);
  }
  for (int i = 0; i < 30; ++i) {
    // Sizes run from 200 to 1273 bytes, each of them different.
    files["small/" + std::to_string(i)] = archive_builder::PatternBytes(200 + 37 * i, seed++);
  }
  return files;
}

TEST(FolderPackerTest, ArchiveBytesAreTheSameForOneAndEightJobs) {
  const TempFolder folder;
  const std::map<std::string, Bytes> files = MixedTree();
  pack_fixture::WriteTree(folder.FsPath() / "in", files);
  Bytes packed[2];
  const unsigned jobs[2] = {1, 8};
  for (int i = 0; i < 2; ++i) {
    // Both runs write to the same path, so the second needs force; the first archive is already in
    // memory by then.
    archive_builder::PackRequest request = RequestFor(folder.FsPath() / "a.psarc", folder.FsPath() / "in");
    request.jobs = jobs[i];
    request.force = true;
    const archive_builder::PackOutcome outcome = archive_builder::Pack(request);
    ASSERT_TRUE(outcome.packed) << outcome.problem;
    packed[i] = ReadBack(folder.Path(), "a.psarc");
    // bytes_stored is the length of the whole archive, header and table of contents included, not
    // just the files' data.
    EXPECT_EQ(outcome.bytes_stored, packed[i].size());
  }
  EXPECT_EQ(packed[0], packed[1]);
  // Two archives could be equal and both wrong, so one is unpacked and its layout checked as well.
  // As the two are equal, that covers the other.
  EXPECT_EQ(ContentsByName(packed[1]), files);
  ExpectLaidOutInTocOrder(packed[1], "psarc-pack");
}

TEST(FolderPackerTest, HeaderFlagsAndNamesFollowIgnoreCaseAndAbsoluteNames) {
  struct Case {
    bool ignore_case;
    bool absolute_names;
    std::uint32_t flags;
    // The names as stored, in table order, with a line feed between them and none after the last.
    const char* names_block;
  };
  // All four pairings of the two options, so that one flag setting or clearing the other would
  // show. The names are lower case already, so these cases tell nothing about what ignore_case
  // means for capitals.
  const Case cases[] = {
      {false, false, 0, "a.txt\nsub/b.txt"},
      {true, false, psarc::kArchiveFlagIgnoreCase, "a.txt\nsub/b.txt"},
      {false, true, psarc::kArchiveFlagAbsoluteNames, "/a.txt\n/sub/b.txt"},
      {true, true, psarc::kArchiveFlagIgnoreCase | psarc::kArchiveFlagAbsoluteNames,
       "/a.txt\n/sub/b.txt"},
  };
  const TempFolder folder;
  const std::map<std::string, Bytes> files = {{"a.txt", archive_builder::PatternBytes(70000, 1)},
                                              {"sub/b.txt", archive_builder::PatternBytes(10, 2)}};
  pack_fixture::WriteTree(folder.FsPath() / "in", files);
  for (const Case& item : cases) {
    archive_builder::PackRequest request = RequestFor(folder.FsPath() / "a.psarc", folder.FsPath() / "in");
    request.ignore_case = item.ignore_case;
    request.absolute_names = item.absolute_names;
    request.force = true;
    const archive_builder::PackOutcome outcome = archive_builder::Pack(request);
    ASSERT_TRUE(outcome.packed) << outcome.problem;
    const Bytes packed = ReadBack(folder.Path(), "a.psarc");
    EXPECT_EQ(psarc::ReadBe32(packed.data() + psarc::kArchiveFlagsOffset), item.flags);
    const testing_support::Listed listed = testing_support::ListThroughExports(packed);
    ASSERT_EQ(listed.records.size(), 3u);
    const auto extracted = testing_support::ExtractAll(packed, listed);
    // Record 0 is the names block itself. It is read as raw text here because the listing would
    // hide the leading '/'.
    EXPECT_EQ(std::string(extracted[0].contents.begin(), extracted[0].contents.end()),
              item.names_block);
    // The digest is that of the name as written; the listing drops the leading '/'.
    const std::string mark = item.absolute_names ? "/" : "";
    const archive_builder::Digest digest = archive_builder::Md5Of(mark + "a.txt");
    EXPECT_EQ(TocEntryOf(packed, 1).name_digest, Bytes(digest.begin(), digest.end()));
    EXPECT_EQ(ContentsByName(packed), files);
  }
}

// What a file may become between the reading of its folder and the reading of its bytes.
enum class Change { kGrows, kShrinks, kReplacedByAnotherFile };

void MakeChange(Change change, const fs::path& file) {
  switch (change) {
    case Change::kGrows: {
      // Appending leaves the earlier bytes as they were, so only the length gives the change away.
      // The stream is a temporary that closes at the end of this statement, so the four bytes are
      // written out before the packer reads on.
      std::ofstream(file, std::ios::binary | std::ios::app) << "more";
      break;
    }
    case Change::kShrinks:
      fs::resize_file(file, 10);
      break;
    case Change::kReplacedByAnotherFile: {
      // Written while the old file still stands, so the system cannot give the new one the
      // identity of a file just removed. Its size differs as well, yet the test expects to be told
      // of another file, not of one that shrank.
      WriteBytes(file.parent_path() / "other", archive_builder::PatternBytes(5000, 9));
      std::error_code error;
      // An error here is passed over because the rename that follows throws if it cannot be done.
      fs::remove(file, error);
      fs::rename(file.parent_path() / "other", file);
      break;
    }
  }
}

// Only the folder packed stays: no archive and no temporary.
void ExpectNothingLeftBeside(const fs::path& folder, const fs::path& packed_folder) {
  // Looks at the top level only and compares paths as spelled, so packed_folder must be built from
  // the same folder path that is listed.
  for (const auto& item : fs::directory_iterator(folder)) {
    EXPECT_EQ(item.path(), packed_folder) << "left behind";
  }
}

TEST(FolderPackerTest, FileThatChangesAfterItsFolderWasReadIsRefusedAndLeavesNothing) {
  struct Case {
    Change change;
    const char* said;
  };
  const Case cases[] = {
      {Change::kGrows, "grew while it was being packed"},
      {Change::kShrinks, "shrank while it was being packed"},
      {Change::kReplacedByAnotherFile, "another file was put in its place"},
  };
  // A new folder for each case, since each change spoils b.bin for the next one.
  for (const Case& item : cases) {
    const TempFolder folder;
    pack_fixture::WriteTree(folder.FsPath() / "in",
                            {{"a.bin", archive_builder::PatternBytes(5000, 1)},
                             {"b.bin", archive_builder::PatternBytes(3 * kBlock, 2)}});
    // Held by pointer so that it can be destroyed before the folder is listed: a prepared packer
    // has a temporary on disk.
    auto packer = std::make_unique<archive_builder::Packer>(
        RequestFor(folder.FsPath() / "a.psarc", folder.FsPath() / "in"));
    ASSERT_TRUE(packer->Prepare()) << packer->Outcome().problem;
    // Prepare has read the folder by now, and Write has yet to read the bytes. a.bin sorts first
    // and is unchanged, so the failure comes with an entry already ahead of it.
    MakeChange(item.change, folder.FsPath() / "in" / "b.bin");
    EXPECT_FALSE(packer->Write()) << item.said;
    const std::string problem = packer->Outcome().problem;
    EXPECT_NE(problem.find(item.said), std::string::npos) << problem;
    EXPECT_NE(problem.find("b.bin"), std::string::npos) << problem;
    EXPECT_FALSE(fs::exists(folder.FsPath() / "a.psarc"));
    packer.reset();
    ExpectNothingLeftBeside(folder.FsPath(), folder.FsPath() / "in");
  }
}

TEST(FolderPackerTest, ArchiveReachedByAnotherSpellingInsideThePackedFolderIsLeftOut) {
  // All of these lead to in/self.psarc, so comparing the paths as text would miss it and pack the
  // old archive into the new one. Where backslashes separate folders, a spelling in capitals is
  // added.
  std::vector<std::string> spellings = {"in/./self.psarc", "in/sub/../self.psarc", "in//self.psarc"};
  if (host::BackslashSeparatesFolders()) spellings.push_back("in\\SELF.PSARC");
  for (const std::string& spelling : spellings) {
    const TempFolder folder;
    pack_fixture::WriteTree(folder.FsPath() / "in", {{"x.txt", archive_builder::PatternBytes(50, 1)}});
    // The spelling "in/sub/../self.psarc" resolves on POSIX systems only if sub exists. Being
    // empty, it adds no file to the count.
    fs::create_directories(folder.FsPath() / "in" / "sub");
    // Made under the plain spelling, so that the second pack has an archive to find in the folder.
    ASSERT_TRUE(archive_builder::Pack(RequestFor(folder.FsPath() / "in" / "self.psarc", folder.FsPath() / "in")).packed);
    archive_builder::PackRequest request =
        RequestFor(folder.FsPath() / fs::u8path(spelling), folder.FsPath() / "in");
    request.force = true;
    const archive_builder::PackOutcome again = archive_builder::Pack(request);
    ASSERT_TRUE(again.packed) << spelling << ": " << again.problem;
    EXPECT_EQ(again.files, 1u) << spelling;
    ASSERT_EQ(again.skipped.size(), 1u) << spelling;
    // The name reported is the one found in the folder, in lower case even when the request
    // spelled it in capitals.
    EXPECT_NE(again.skipped[0].find("self.psarc"), std::string::npos) << again.skipped[0];
    EXPECT_EQ(ContentsByName(ReadBack(folder.Path(), "in/self.psarc")).size(), 1u) << spelling;
  }
}

TEST(FolderPackerTest, TemporaryOfAKilledPackIsRemovedAndOneOfARunningPackKept) {
  const TempFolder folder;
  pack_fixture::WriteTree(folder.FsPath() / "in", {{"x.txt", archive_builder::PatternBytes(50, 1)}});
  const fs::path archive = folder.FsPath() / "packed.psarc";
  // The name comes from the packer's own form, so it is one a real run could have left:
  // packed.psarc.partial-4242-4321000000000000, the hex digits being written lowest first.
  const fs::path dead = folder.FsPath() / archive_builder::TemporaryFormOf("packed.psarc").RunName(4242, 0x1234);
  // Begins like a temporary but goes on in another form, so a cleanup that matched the beginning
  // alone would delete it.
  const fs::path users = folder.FsPath() / "packed.psarc.partial-notes.txt";
  archive_builder::Packer running(RequestFor(archive, folder.FsPath() / "in"));
  ASSERT_TRUE(running.Prepare()) << running.Outcome().problem;
  const fs::path live = fs::u8path(running.TemporaryPath());
  ASSERT_TRUE(fs::exists(live));
  // Written only after the running packer's Prepare, so its removal must be the work of the later
  // pack.
  WriteBytes(dead, {'d', 'e', 'a', 'd'});
  WriteBytes(users, {'m', 'i', 'n', 'e'});

  // Needs no force, as the running pack has so far made only its temporary and nothing stands at
  // the archive's path.
  const archive_builder::PackOutcome later = archive_builder::Pack(RequestFor(archive, folder.FsPath() / "in"));
  ASSERT_TRUE(later.packed) << later.problem;
  EXPECT_FALSE(fs::exists(dead)) << "a killed pack's temporary stays";
  EXPECT_TRUE(fs::exists(users)) << "a user's file was taken for a temporary";
  EXPECT_TRUE(fs::exists(live)) << "a running pack's temporary was removed";

  // The running pack finds the archive taken and, without --force, leaves it.
  EXPECT_FALSE(running.Write());
  EXPECT_NE(running.Outcome().problem.find("--force"), std::string::npos) << running.Outcome().problem;
  EXPECT_EQ(ContentsByName(ReadBack(archive.u8string())).size(), 1u);
}

TEST(FolderPackerTest, TemporaryNamesAreTakenOnlyInTheirExactForm) {
  // The second number becomes sixteen hex digits with the lowest first, which is why
  // fedcba9876543210 reads 0123456789abcdef in the name.
  const std::string made = archive_builder::TemporaryFormOf("a.psarc").RunName(77, 0xfedcba9876543210ull);
  EXPECT_EQ(made, "a.psarc.partial-77-0123456789abcdef");
  struct Case {
    const char* name;
    bool taken;
  };
  // A name is taken only if it starts with the archive's full name, then has a decimal number of
  // at least one digit and exactly sixteen hex digits with nothing after them. Taking too much
  // would delete users' files; taking too little would leave dead temporaries.
  const Case cases[] = {
      {"a.psarc.partial-77-0123456789abcdef", true},
      {"a.psarc.partial-1-0000000000000000", true},
      {"a.psarc.partial-77-0123456789abcde", false},    // a digit short
      {"a.psarc.partial-77-0123456789abcdef0", false},  // a digit more
      {"a.psarc.partial-77-0123456789abcdeg", false},
      {"a.psarc.partial--0123456789abcdef", false},
      {"a.psarc.partial-x7-0123456789abcdef", false},
      {"a.psarc.partial-notes.txt", false},
      {"a.psarc.partial-", false},
      {"b.psarc.partial-77-0123456789abcdef", false},
      {"xa.psarc.partial-77-0123456789abcdef", false},
  };
  for (const Case& item : cases) {
    EXPECT_EQ(archive_builder::TemporaryFormOf("a.psarc").Takes(item.name), item.taken) << item.name;
  }
}

}  // namespace
