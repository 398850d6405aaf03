/*
 * Packs small folders into archives and checks the result by two routes that don't share a reader:
 * the plug-in's exports list and extract the files, and the table of contents is read straight
 * from the archive's bytes. The tests build their input in a TempFolder, fill in a request with
 * RequestFor, pack, and read the archive back from disk. ContentsByName turns an archive into a
 * map from name to bytes, so a round trip is one comparison of maps. TocEntryOf and
 * ExpectLaidOutInTocOrder cover what extraction alone would not show: digests, offsets and block
 * indexes.
 */
#include "tools/archive_builder/folder_packer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "psarc/format.h"
#include "tests/support/plugin_driver.h"
#include "tests/support/temp_file.h"
#include "tests/support/zlib_stream_file.h"

namespace {

namespace fs = std::filesystem;
using archive_builder::Bytes;

// Owns a folder on disk for as long as the object lives, and removes it with everything in it
// afterwards. Copying is deleted because two owners would both remove the same path.
class TempFolder {
 public:
  // Adding ".d" to the temporary file's path puts the folder beside that file instead of on top of
  // it, so the file itself never counts among the folder's contents.
  TempFolder() : path_(fs::path(testing_support::WriteTempFile({})).concat(".d")) {
    fs::create_directories(path_);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  ~TempFolder() {
    // Taking an error_code keeps remove_all from throwing on a file system error; an exception
    // leaving a destructor would end the whole test program. A folder that can't be removed is
    // simply left.
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  const fs::path& Path() const { return path_; }

 private:
  fs::path path_;
};

// Creates the parent folders first, so names such as "data/deep/empty" can be written directly.
// ASSERT_TRUE needs a function returning void and leaves only this helper on failure: the calling
// test is marked as failed but runs on.
void WriteBytes(const fs::path& path, const Bytes& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  ASSERT_TRUE(out) << path;
}

// A file that can't be opened reads as empty bytes, not as an error; the peer comparison relies on
// this to notice that there are no samples.
Bytes ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Leaves force at its default, so a test that means to replace an archive must set it itself.
// Paths are passed as UTF-8 whatever the platform's own path encoding.
archive_builder::PackRequest RequestFor(const fs::path& archive, const fs::path& folder) {
  archive_builder::PackRequest request;
  request.archive = archive.u8string();
  request.inputs = {folder.u8string()};
  request.jobs = 2;
  return request;
}

std::map<std::string, Bytes> ContentsByName(const Bytes& archive) {
  const testing_support::Listed listed = testing_support::ListThroughExports(archive);
  EXPECT_EQ(listed.result, kQdxSuccess);
  const auto extracted = testing_support::ExtractAll(archive, listed);
  std::map<std::string, Bytes> contents;
  // Record 0 is the names block, not a packed file, so the files start at 1. If two records shared
  // a name the later one would overwrite the earlier, and the map would come out smaller than the
  // listing.
  for (std::size_t i = 1; i < listed.records.size(); ++i) {
    EXPECT_EQ(extracted[i].result, kQdxSuccess) << listed.records[i].name;
    contents[listed.records[i].name] = extracted[i].contents;
  }
  return contents;
}

struct TocFields {
  Bytes name_digest;
  std::uint32_t first_block;
  std::uint64_t size;
  std::uint64_t data_offset;
};

// Decodes the entry at `index` from the raw bytes: entries are 30 bytes each and follow the
// header, so with a 32-byte header entry 1 starts at byte 62. Index 0 is the names block. Nothing
// is checked against the archive's length, so the caller must know that the entry exists.
TocFields TocEntryOf(const Bytes& archive, std::size_t index) {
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
  ASSERT_EQ(listed.result, kQdxSuccess) << writer;
  // toc_length serves as the offset of the first data byte, which holds only because it counts the
  // header as well as the entries and the block-size table.
  std::uint64_t offset = psarc::ReadBe32(archive.data() + psarc::kTocLengthOffset);
  std::uint32_t block = 0;
  for (std::size_t i = 0; i < listed.records.size(); ++i) {
    const TocFields entry = TocEntryOf(archive, i);
    if (entry.size == 0) continue;
    EXPECT_EQ(entry.data_offset, offset) << writer << ", entry " << i;
    EXPECT_EQ(entry.first_block, block) << writer << ", entry " << i;
    offset += listed.records[i].stored_size;
    // Rounds up to whole 64 KiB blocks: 65536 bytes use one value of the block-size table, 65537
    // use two.
    block += static_cast<std::uint32_t>((entry.size + 65535) / 65536);
  }
  // The running offset must end exactly at the archive's end, so bytes trailing the last entry's
  // data fail here too.
  EXPECT_EQ(offset, archive.size()) << writer;
}

// Set by a macro at compile time. Where the sample archive can't be read, the test that needs it
// skips itself instead of failing.
const fs::path kSamples = PSARC_SAMPLES_DIR;

// The peer archiver's archive of the same files is the reference: psarc-pack once counted the
// header out of toc_length and wrote placeholder digests, and the peer then misread its archives.
TEST(FolderPackerTest, HeaderTableOfContentsAndDigestsMatchThePeerArchiversForTheSameFiles) {
  const Bytes peer = ReadBytes(kSamples / "psar-zlib.psarc");
  if (peer.empty()) GTEST_SKIP() << "no sample archives at " << kSamples;
  const std::map<std::string, Bytes> files = ContentsByName(peer);
  ASSERT_EQ(files.size(), 4u);
  const TempFolder folder;
  // Repacks what the plug-in extracted from the peer's archive, so both archives hold the same
  // names and contents and differences come from the writers.
  for (const auto& [name, contents] : files) WriteBytes(folder.Path() / "in" / name, contents);
  const fs::path archive = folder.Path() / "packed.psarc";

  const archive_builder::PackOutcome outcome = archive_builder::Pack(RequestFor(archive, folder.Path() / "in"));
  ASSERT_TRUE(outcome.packed) << outcome.problem;
  const Bytes ours = ReadBytes(archive);

  // The same names take the same blocks, so even toc_length agrees, header bytes and all.
  ASSERT_GE(ours.size(), psarc::kHeaderSize);
  EXPECT_EQ(Bytes(ours.begin(), ours.begin() + psarc::kHeaderSize),
            Bytes(peer.begin(), peer.begin() + psarc::kHeaderSize));
  // Five entries are the names block and four files, and nine 2-byte values are their blocks: 32 +
  // 150 + 18 = 200.
  EXPECT_EQ(psarc::ReadBe32(ours.data() + psarc::kTocLengthOffset), 32u + 5 * 30 + 9 * 2);

  const testing_support::Listed peer_listed = testing_support::ListThroughExports(peer);
  const testing_support::Listed our_listed = testing_support::ListThroughExports(ours);
  ASSERT_EQ(our_listed.count, peer_listed.count);
  // Digests are matched by name, not by index, so the two writers may order their files
  // differently. A name the peer lacks looks up as empty bytes, which can't equal a 16-byte
  // digest, and so fails.
  std::map<std::string, Bytes> peer_digests;
  for (std::size_t i = 0; i < peer_listed.records.size(); ++i) {
    peer_digests[peer_listed.records[i].name] = TocEntryOf(peer, i).name_digest;
  }
  for (std::size_t i = 0; i < our_listed.records.size(); ++i) {
    const std::string name = our_listed.records[i].name;
    EXPECT_EQ(TocEntryOf(ours, i).name_digest, peer_digests[name]) << name;
  }
  EXPECT_EQ(TocEntryOf(ours, 0).name_digest, Bytes(16, 0));
  EXPECT_EQ(TocEntryOf(ours, 0).size, TocEntryOf(peer, 0).size) << "the names block";

  // Running the layout check on the peer's archive first shows that the rule itself holds for the
  // reference, not just for this packer's output.
  ExpectLaidOutInTocOrder(peer, "peer");
  ExpectLaidOutInTocOrder(ours, "psarc-pack");
  EXPECT_EQ(ContentsByName(ours), files);
}

TEST(FolderPackerTest, RoundTripThroughThePluginGivesEveryFileUnderItsPath) {
  const TempFolder folder;
  // The sizes sit on block edges: 3 * 65536 + 5 bytes need a fourth block of only 5 bytes, 65536
  // fill one block exactly, and the empty file has no data at all yet must still be counted and
  // listed.
  const std::map<std::string, Bytes> files = {
      {"a", archive_builder::PatternBytes(3 * 65536 + 5, 1)},
      {"data/noise.bin", archive_builder::NoiseBytes(65536, 2)},  // one full block stored raw
      {"data/deep/empty", {}},
      {"message digest", archive_builder::NoiseBytes(700, 3)},
  };
  for (const auto& [name, contents] : files) WriteBytes(folder.Path() / "in" / name, contents);
  const fs::path archive = folder.Path() / "packed.psarc";
  const archive_builder::PackOutcome outcome = archive_builder::Pack(RequestFor(archive, folder.Path() / "in"));
  ASSERT_TRUE(outcome.packed) << outcome.problem;
  EXPECT_EQ(outcome.files, files.size());
  EXPECT_TRUE(outcome.skipped.empty());
  const Bytes packed = ReadBytes(archive);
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
  // Exactly one full block of pattern comes first, so the 1000-byte stream starts on a block
  // boundary and forms the short last block by itself. Its level 6 also gives it another zlib
  // header than the level 9 stream in blob.zlib.
  Bytes stream_after_a_block = archive_builder::PatternBytes(65536, 4);
  const Bytes last_block = testing_support::ZlibStreamAsLongAsItsInput(1000, 6);
  stream_after_a_block.insert(stream_after_a_block.end(), last_block.begin(), last_block.end());
  const std::map<std::string, Bytes> files = {
      {"blob.zlib", testing_support::ZlibStreamAsLongAsItsInput(3000)},
      {"pack/last-block.bin", stream_after_a_block},
  };
  for (const auto& [name, contents] : files) WriteBytes(folder.Path() / "in" / name, contents);
  const fs::path archive = folder.Path() / "packed.psarc";
  const archive_builder::PackOutcome outcome = archive_builder::PackFolder(RequestFor(archive, folder.Path() / "in"));
  ASSERT_TRUE(outcome.packed) << outcome.problem;
  EXPECT_EQ(ContentsByName(ReadBytes(archive)), files);
}

TEST(FolderPackerTest, ExistingArchiveIsReplacedOnlyWithForce) {
  const TempFolder folder;
  WriteBytes(folder.Path() / "in" / "x.txt", archive_builder::PatternBytes(50, 1));
  const fs::path archive = folder.Path() / "packed.psarc";
  const Bytes earlier = {'e', 'a', 'r', 'l', 'i', 'e', 'r'};
  WriteBytes(archive, earlier);
  archive_builder::PackRequest request = RequestFor(archive, folder.Path() / "in");

  const archive_builder::PackOutcome refused = archive_builder::Pack(request);
  EXPECT_FALSE(refused.packed);
  // The refusal has to name the option that would allow the replacement, not just say that the
  // archive exists.
  EXPECT_NE(refused.problem.find("--force"), std::string::npos) << refused.problem;
  EXPECT_EQ(ReadBytes(archive), earlier);

  request.force = true;
  const archive_builder::PackOutcome replaced = archive_builder::Pack(request);
  ASSERT_TRUE(replaced.packed) << replaced.problem;
  EXPECT_EQ(ContentsByName(ReadBytes(archive)).count("x.txt"), 1u);
}

// Where a rename cannot replace, the file at ARCHIVE goes first; a folder standing there once
// went with it.
TEST(FolderPackerTest, FolderAtTheArchivesPathIsNeverReplacedEvenWithForce) {
  const TempFolder folder;
  WriteBytes(folder.Path() / "in" / "x.txt", archive_builder::PatternBytes(50, 1));
  const fs::path archive = folder.Path() / "packed.psarc";
  fs::create_directories(archive);
  archive_builder::PackRequest request = RequestFor(archive, folder.Path() / "in");
  request.force = true;
  const archive_builder::PackOutcome outcome = archive_builder::Pack(request);
  EXPECT_FALSE(outcome.packed);
  EXPECT_FALSE(outcome.problem.empty());
  EXPECT_TRUE(fs::is_directory(archive));
  // A temporary file left behind by the failed pack would be a third item here.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder.Path()), fs::directory_iterator()), 2)
      << "only the input folder and the folder at the archive's path stay";
}

// Packing into the folder being packed once read the archive while it was being written.
TEST(FolderPackerTest, ArchiveInsideTheFolderIsLeftOutWhenReplaced) {
  const TempFolder folder;
  WriteBytes(folder.Path() / "x.txt", archive_builder::PatternBytes(50, 1));
  archive_builder::PackRequest request = RequestFor(folder.Path() / "self.psarc", folder.Path());
  // The first pack puts self.psarc into the folder, so the second one meets its own target among
  // the inputs: x.txt is packed and self.psarc is reported as skipped.
  ASSERT_TRUE(archive_builder::Pack(request).packed);
  request.force = true;
  const archive_builder::PackOutcome again = archive_builder::Pack(request);
  ASSERT_TRUE(again.packed) << again.problem;
  EXPECT_EQ(again.files, 1u);
  ASSERT_EQ(again.skipped.size(), 1u);
  EXPECT_NE(again.skipped[0].find("self.psarc"), std::string::npos);
}

TEST(FolderPackerTest, SymbolicLinksAreReportedAsSkipped) {
  const TempFolder folder;
  WriteBytes(folder.Path() / "in" / "real.txt", archive_builder::PatternBytes(50, 1));
  std::error_code error;
  fs::create_symlink("real.txt", folder.Path() / "in" / "link.txt", error);
  if (error) GTEST_SKIP() << "this file system makes no symbolic links: " << error.message();
  const fs::path archive = folder.Path() / "packed.psarc";
  const archive_builder::PackOutcome outcome = archive_builder::Pack(RequestFor(archive, folder.Path() / "in"));
  ASSERT_TRUE(outcome.packed) << outcome.problem;
  // Links have a list of their own, named relative to the input folder, and `skipped` stays empty;
  // a caller that reads only `skipped` would miss them.
  EXPECT_EQ(outcome.links, std::vector<std::string>{"link.txt"});
  EXPECT_TRUE(outcome.skipped.empty());
  const auto contents = ContentsByName(ReadBytes(archive));
  EXPECT_EQ(contents.size(), 1u);
  EXPECT_EQ(contents.count("real.txt"), 1u);
}

// A line feed in a name would end it early in the names block and shift every later name onto
// the wrong entry.
TEST(FolderPackerTest, NameHoldingALineFeedIsRefusedAndNoArchiveIsLeft) {
  const TempFolder folder;
  std::error_code error;
  // The line feed is in a folder's name, so f.txt's own name is harmless and only a check of the
  // whole stored path catches it.
  fs::create_directories(folder.Path() / "in" / "two\nlines", error);
  if (error) GTEST_SKIP() << "this file system takes no line feed in names: " << error.message();
  WriteBytes(folder.Path() / "in" / "two\nlines" / "f.txt", archive_builder::PatternBytes(50, 1));
  // Sorts after the refused name, so it is the entry whose name would be shifted if the pack went
  // through.
  WriteBytes(folder.Path() / "in" / "z.txt", archive_builder::PatternBytes(50, 2));
  const fs::path archive = folder.Path() / "packed.psarc";
  const archive_builder::PackOutcome outcome = archive_builder::Pack(RequestFor(archive, folder.Path() / "in"));
  EXPECT_FALSE(outcome.packed);
  EXPECT_NE(outcome.problem.find("line feed"), std::string::npos) << outcome.problem;
  EXPECT_FALSE(fs::exists(archive));
}

TEST(FolderPackerTest, MissingFolderIsAProblemWithItsReason) {
  const TempFolder folder;
  const fs::path archive = folder.Path() / "packed.psarc";
  const archive_builder::PackOutcome outcome = archive_builder::Pack(RequestFor(archive, folder.Path() / "none"));
  EXPECT_FALSE(outcome.packed);
  // The message must name the folder that could not be found, and the failed pack must leave no
  // archive at the target path.
  EXPECT_NE(outcome.problem.find("none"), std::string::npos) << outcome.problem;
  EXPECT_FALSE(fs::exists(archive));
}

}  // namespace
