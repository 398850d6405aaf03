// The rules of writing into DIR, through extract over the real module: links, devices, the
// archive itself, folders in the way, names the file system takes as one, leftovers of a killed
// run, --skip-existing.

#include "tools/psarc-host/output/output_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "tests/tools/psarc-host/commands/extract_fixture.h"
#include "tools/psarc-host/console/exit_status.h"

namespace {

using archive_builder::Bytes;
using archive_builder::NamedFile;
using testing_support::ContentsOfFolder;
using testing_support::ReadOutput;
using testing_support::TempFolder;

namespace fs = std::filesystem;

fs::path PathOf(const TempFolder& folder) { return fs::u8path(folder.Path()); }

void WriteText(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Every name under `root` that is one of this host's temporaries.
std::vector<std::string> Temporaries(const fs::path& root) {
  std::vector<std::string> found;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    const std::string name = entry.path().filename().u8string();
    if (name.rfind(host::OutputFolder::kTemporaryPrefix, 0) == 0) found.push_back(name);
  }
  return found;
}

class OutputFolderTest : public testing_support::ExtractFixture {
 protected:
  // Extract with its messages on standard error kept in `messages`.
  int ExtractReporting(const std::string& archive, const std::string& folder,
                       std::string* messages, bool skip_existing = false, unsigned jobs = 0) {
    testing::internal::CaptureStderr();
    const int status = Extract(archive, folder, jobs, {}, skip_existing);
    *messages = testing::internal::GetCapturedStderr();
    return status;
  }

  // False (the test is skipped) where links cannot be made, as for a Windows user without the
  // right to make them.
  static bool MakeLink(const fs::path& target, const fs::path& link, bool folder) {
    std::error_code error;
    if (folder) {
      fs::create_directory_symlink(target, link, error);
    } else {
      fs::create_symlink(target, link, error);
    }
    return !error;
  }
};

TEST_F(OutputFolderTest, LinkAtAnEntrysPathIsReplacedNotWrittenThrough) {
  TempFolder outside;
  TempFolder out;
  WriteText(PathOf(outside) / "victim.txt", "secret");
  if (!MakeLink(PathOf(outside) / "victim.txt", PathOf(out) / "victim.txt", false) ||
      !MakeLink(PathOf(outside) / "none.txt", PathOf(out) / "dangling.txt", false)) {
    GTEST_SKIP() << "no symbolic links here";
  }
  const std::vector<NamedFile> files = {{"victim.txt", archive_builder::PatternBytes(300, 1)},
                                        {"dangling.txt", archive_builder::PatternBytes(200, 2)}};
  std::string messages;
  ASSERT_EQ(ExtractReporting(ArchiveOf(files), out.Path(), &messages), host::kExitSuccess)
      << messages;
  EXPECT_EQ(ReadText(PathOf(outside) / "victim.txt"), "secret");
  EXPECT_FALSE(fs::exists(PathOf(outside) / "none.txt"));
  for (const NamedFile& file : files) {
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(PathOf(out) / file.name))) << file.name;
    EXPECT_EQ(ReadOutput(out.Path(), file.name), file.contents) << file.name;
  }
}

TEST_F(OutputFolderTest, LinkedFolderBelowDirIsNotEnteredAndItsEntriesFail) {
  TempFolder outside;
  TempFolder out;
  if (!MakeLink(PathOf(outside), PathOf(out) / "sub", true)) GTEST_SKIP() << "no symbolic links here";
  const std::vector<NamedFile> files = {{"sub/a.txt", archive_builder::PatternBytes(300, 1)},
                                        {"sub/deeper/b.txt", archive_builder::PatternBytes(300, 2)},
                                        {"c.txt", archive_builder::PatternBytes(200, 3)}};
  std::string messages;
  EXPECT_EQ(ExtractReporting(ArchiveOf(files), out.Path(), &messages), host::kExitUsageOrIo);
  EXPECT_TRUE(fs::is_empty(PathOf(outside)));
  EXPECT_EQ(ReadOutput(out.Path(), "c.txt"), files[2].contents);
  EXPECT_NE(messages.find("\"sub/a.txt\": the folder \"sub\" is a link"), std::string::npos)
      << messages;
  EXPECT_NE(messages.find("\"sub/deeper/b.txt\": the folder \"sub\" is a link"), std::string::npos)
      << messages;
}

TEST_F(OutputFolderTest, DirItselfMayBeALink) {
  TempFolder real;
  TempFolder holder;
  const fs::path link = PathOf(holder) / "out";
  if (!MakeLink(PathOf(real), link, true)) GTEST_SKIP() << "no symbolic links here";
  const std::vector<NamedFile> files = {{"d/a.txt", archive_builder::PatternBytes(300, 1)}};
  ASSERT_EQ(Extract(ArchiveOf(files), link.u8string()), host::kExitSuccess);
  EXPECT_EQ(ReadOutput(real.Path(), "d/a.txt"), files[0].contents);
}

// Extracting an archive into its own folder once truncated the archive while it was being read.
TEST_F(OutputFolderTest, ArchiveExtractedIntoItsOwnFolderIsNeverAnOutput) {
  TempFolder out;
  const std::vector<NamedFile> files = {{"self.psarc", archive_builder::PatternBytes(300, 1)},
                                        {"other.txt", archive_builder::PatternBytes(200, 2)}};
  const Bytes archive_bytes = archive_builder::BuildNamedArchive(files).bytes;
  const fs::path archive = PathOf(out) / "self.psarc";
  {
    std::ofstream(archive, std::ios::binary)
        .write(reinterpret_cast<const char*>(archive_bytes.data()),
               static_cast<std::streamsize>(archive_bytes.size()));
  }
  std::string messages;
  EXPECT_EQ(ExtractReporting(archive.u8string(), out.Path(), &messages), host::kExitUsageOrIo);
  EXPECT_EQ(ReadOutput(out.Path(), "self.psarc"), archive_bytes);
  EXPECT_EQ(ReadOutput(out.Path(), "other.txt"), files[1].contents);
  EXPECT_NE(messages.find("is the archive being read"), std::string::npos) << messages;
}

TEST_F(OutputFolderTest, FolderWhereAFileShouldGoIsAReportedFailure) {
  TempFolder out;
  fs::create_directories(PathOf(out) / "x.txt" / "inside");
  const std::vector<NamedFile> files = {{"x.txt", archive_builder::PatternBytes(300, 1)}};
  std::string messages;
  EXPECT_EQ(ExtractReporting(ArchiveOf(files), out.Path(), &messages), host::kExitUsageOrIo);
  EXPECT_TRUE(fs::is_directory(PathOf(out) / "x.txt" / "inside"));
  EXPECT_NE(messages.find("a folder stands where the file \"x.txt\" should be"), std::string::npos)
      << messages;
  EXPECT_TRUE(Temporaries(PathOf(out)).empty());
}

TEST_F(OutputFolderTest, FileWhereAFolderShouldGoIsAReportedFailure) {
  TempFolder out;
  WriteText(PathOf(out) / "d", "a file");
  const std::vector<NamedFile> files = {{"d/a.txt", archive_builder::PatternBytes(300, 1)}};
  std::string messages;
  EXPECT_EQ(ExtractReporting(ArchiveOf(files), out.Path(), &messages), host::kExitUsageOrIo);
  EXPECT_EQ(ReadText(PathOf(out) / "d"), "a file");
  EXPECT_NE(messages.find("a file stands where the folder \"d\" should be"), std::string::npos)
      << messages;
}

// A killed run leaves only temporaries; a later run removes them and keeps no partial file, even
// with --skip-existing.
TEST_F(OutputFolderTest, LeftoverTemporariesOfAKilledRunAreRemovedAndNeverKept) {
  TempFolder out;
  const std::vector<NamedFile> files = {{"a.txt", archive_builder::PatternBytes(70000, 1)},
                                        {"d/b.txt", archive_builder::PatternBytes(90000, 2)}};
  const std::string archive = ArchiveOf(files);
  fs::create_directories(PathOf(out) / "d");
  const std::string prefix = host::OutputFolder::kTemporaryPrefix;
  WriteText(PathOf(out) / (prefix + "0"), "half of a.txt");
  WriteText(PathOf(out) / "d" / (prefix + "17"), "half of b.txt");
  ASSERT_EQ(Extract(archive, out.Path(), 0, {}, true), host::kExitSuccess);
  EXPECT_TRUE(Temporaries(PathOf(out)).empty());
  for (const NamedFile& file : files) EXPECT_EQ(ReadOutput(out.Path(), file.name), file.contents);
}

#if defined(_WIN32)
// On Windows temporaries are made in a folder of the run's own in DIR. A killed run leaves it
// behind; a later run removes it with the temporaries in it, and only those: a folder so named
// that holds anything else stays with what it holds.
TEST_F(OutputFolderTest, FolderOfTemporariesOfAKilledRunIsRemovedWithItsTemporariesOnly) {
  TempFolder out;
  const std::vector<NamedFile> files = {{"a.txt", archive_builder::PatternBytes(70000, 1)},
                                        {"d/b.txt", archive_builder::PatternBytes(90000, 2)}};
  const std::string prefix = host::OutputFolder::kTemporaryPrefix;
  const fs::path left = PathOf(out) / (prefix + "folder-0");
  const fs::path holding = PathOf(out) / (prefix + "folder-1");
  fs::create_directories(left);
  fs::create_directories(holding);
  WriteText(left / (prefix + "4"), "half of a.txt");
  WriteText(holding / (prefix + "9"), "half of b.txt");
  WriteText(holding / "kept.txt", "not a temporary");
  ASSERT_EQ(Extract(ArchiveOf(files), out.Path(), 0, {}, true), host::kExitSuccess);
  for (const NamedFile& file : files) EXPECT_EQ(ReadOutput(out.Path(), file.name), file.contents);
  EXPECT_FALSE(fs::exists(left / (prefix + "4")));
  EXPECT_FALSE(fs::exists(holding / (prefix + "9")));
  EXPECT_EQ(ReadText(holding / "kept.txt"), "not a temporary");
  // The run's own folder of temporaries is gone too: only the one holding a file is left.
  std::vector<std::string> expected = {prefix + "folder-1"};
  EXPECT_EQ(Temporaries(PathOf(out)), expected);
}
#endif

// An entry named like a temporary was once written under that name, and the next run into the
// folder removed it as a leftover.
TEST_F(OutputFolderTest, EntryNamedLikeATemporaryLandsUnderAnotherNameThatALaterRunKeeps) {
  TempFolder out;
  const std::string prefix = host::OutputFolder::kTemporaryPrefix;
  const std::vector<NamedFile> files = {{prefix + "3", archive_builder::PatternBytes(500, 1)}};
  const std::string archive = ArchiveOf(files);
  std::string messages;
  ASSERT_EQ(ExtractReporting(archive, out.Path(), &messages), host::kExitSuccess);
  const std::string landed = "_" + prefix.substr(1) + "3";
  EXPECT_EQ(ReadOutput(out.Path(), landed), files[0].contents);
  EXPECT_NE(messages.find(landed), std::string::npos) << messages;

  ASSERT_EQ(Extract(ArchiveOf({{"other.txt", archive_builder::PatternBytes(10, 2)}}), out.Path(), 0, {},
                    false),
            host::kExitSuccess);
  EXPECT_EQ(ReadOutput(out.Path(), landed), files[0].contents);
}

// The second "a.txt" is planned as "a (2).txt": that is the path to look at, not "a.txt".
TEST_F(OutputFolderTest, SkipExistingLooksAtThePlannedPathAndCountsWhatItKept) {
  TempFolder out;
  WriteText(PathOf(out) / "a (2).txt", "old");
  const std::vector<NamedFile> files = {{"a.txt", archive_builder::PatternBytes(300, 1)},
                                        {"a.txt", archive_builder::PatternBytes(400, 2)}};
  std::string messages;
  ASSERT_EQ(ExtractReporting(ArchiveOf(files), out.Path(), &messages, true), host::kExitSuccess);
  EXPECT_EQ(ReadOutput(out.Path(), "a.txt"), files[0].contents);
  EXPECT_EQ(ReadText(PathOf(out) / "a (2).txt"), "old");
  EXPECT_NE(messages.find(": 1 file written, 300 bytes, 0 renamed, 0 replaced, 1 skipped, "),
            std::string::npos)
      << messages;
}

// Pairs that Windows' own upper-case table folds, well beyond Latin-1, Greek and Cyrillic, and
// some that a simple table folds wrongly; whether each pair is one file is the file system's
// answer, and either way both entries land.
TEST_F(OutputFolderTest, LetterPairsThatFoldOnWindowsNeverShareAFile) {
  const std::vector<std::string> pairs = {
      "\xEF\xBC\xA1", "\xEF\xBD\x81",  // fullwidth A, a
      "\xD4\xB1", "\xD5\xA1",          // Armenian ayb
      "\xE1\x82\xA0", "\xE2\xB4\x80",  // Georgian an
      "\xE1\x8E\xA0", "\xEA\xAD\xB0",  // Cherokee a
      "\xC7\x84", "\xC7\x86",          // Latin Extended-B DZ with caron
      "\xC6\x81", "\xC9\x93",          // B with hook
      "\xC3\x84", "\xC3\xA4",          // A, a with diaeresis
      "\xCE\xA3", "\xCF\x82",          // Sigma, final sigma
      "K", "\xE2\x84\xAA",             // K, Kelvin sign
      "\xC3\x9F", "SS",                // sharp s, SS: never one name
  };
  std::vector<NamedFile> files;
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    files.push_back({"f/" + pairs[i] + ".txt", archive_builder::PatternBytes(100 + i, i)});
  }
  TempFolder out;
  ASSERT_EQ(Extract(ArchiveOf(files), out.Path(), 8), host::kExitSuccess);
  std::multiset<Bytes> expected;
  for (const NamedFile& file : files) expected.insert(file.contents);
  EXPECT_EQ(ContentsOfFolder(out.Path(), "f"), expected);
}

TEST_F(OutputFolderTest, EntriesOfTheLongestNameTwiceBothLandWithinTheLimit) {
  const std::string name(255, 'a');
  const std::vector<NamedFile> files = {{name, archive_builder::PatternBytes(300, 1)},
                                        {name, archive_builder::PatternBytes(400, 2)}};
  TempFolder out;
  ASSERT_EQ(Extract(ArchiveOf(files), out.Path()), host::kExitSuccess);
  EXPECT_EQ(ReadOutput(out.Path(), name), files[0].contents);
  EXPECT_EQ(ReadOutput(out.Path(), std::string(251, 'a') + " (2)"), files[1].contents);
}

// Guards against dropping their bytes as if the names left the folder.
TEST_F(OutputFolderTest, NamesThatGiveNoFileNameLandUnderTheFallbackName) {
  const std::vector<NamedFile> files = {{".", archive_builder::PatternBytes(300, 1)},
                                        {"x/.", archive_builder::PatternBytes(400, 2)}};
  TempFolder out;
  std::string messages;
  ASSERT_EQ(ExtractReporting(ArchiveOf(files), out.Path(), &messages), host::kExitSuccess);
  EXPECT_EQ(ReadOutput(out.Path(), "Entry_1.bin"), files[0].contents);
  EXPECT_EQ(ReadOutput(out.Path(), "x/Entry_2.bin"), files[1].contents);
  EXPECT_NE(messages.find("written as \"x/Entry_2.bin\""), std::string::npos) << messages;
}

}  // namespace
