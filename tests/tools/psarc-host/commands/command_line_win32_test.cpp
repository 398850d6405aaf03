// psarc-host.exe started as Windows starts it, with a UTF-16 command line, on archives, folders,
// plug-ins, patterns and entry names that the ANSI code page cannot hold, on an archive path
// longer than 260 characters and a DIR in the "\\?\" form. The program runs as a child process
// so that its arguments take the path a user's do.

#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/child_process_win32.h"
#include "tests/support/read_back.h"
#include "tools/archive_builder/archive_builder.h"
#include "tools/common/system/native_path.h"
#include "tools/common/system/wide_text_win32.h"

namespace {

using archive_builder::Bytes;
using archive_builder::NamedFile;
using host::Utf8;
using host::Wide;

using testing_support::ChildOutcome;
using testing_support::MakeFolders;
using testing_support::ReadBack;
using testing_support::TextOf;

class UnicodeCommandLineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    wchar_t temp[MAX_PATH + 1] = {};
    ASSERT_NE(GetTempPathW(MAX_PATH + 1, temp), 0u);
    root_ = Utf8(temp) + "psarc-unicode-" + std::to_string(GetCurrentProcessId()) +
            "-Jürgen-曲-" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    ASSERT_TRUE(MakeFolders(root_));
  }

  // The output lives below the root; paths there may pass 260 characters.
  void TearDown() override { testing_support::RemoveTree(root_); }

  // Runs psarc-host.exe with `arguments` through CreateProcessW.
  ChildOutcome Run(const std::vector<std::string>& arguments) {
    return testing_support::RunChild(testing_support::BesideTestProgram("psarc-host.exe"),
                                     arguments, root_);
  }

  // The archive of `files`, written under the root as `name`.
  std::string ArchiveAt(const std::string& name, const std::vector<NamedFile>& files) {
    const std::string path = root_ + "\\" + name;
    const std::size_t slash = path.find_last_of('\\');
    EXPECT_TRUE(MakeFolders(path.substr(0, slash)));
    const Bytes archive = archive_builder::BuildNamedArchive(files).bytes;
    EXPECT_TRUE(testing_support::WriteWholeFile(path, std::string(archive.begin(), archive.end())))
        << path;
    return path;
  }

  std::string root_;
};

const std::vector<NamedFile>& Files() {
  static const std::vector<NamedFile> files = {
      {"café.txt", archive_builder::PatternBytes(300, 1)},
      {"songs/été/Übung.xml", archive_builder::PatternBytes(400, 2)},
      {"曲/歌詞.txt", archive_builder::PatternBytes(500, 3)},
      {"plain.bin", archive_builder::PatternBytes(600, 4)}};
  return files;
}

TEST_F(UnicodeCommandLineTest, ArchiveOutsideTheCodePageIsListed) {
  const std::string archive = ArchiveAt("Jürgen\\曲 архив.psarc", Files());
  const ChildOutcome listed = Run({"list", "--tsv", archive});
  ASSERT_EQ(listed.exit, 0u) << listed.err;
  for (const NamedFile& file : Files()) {
    EXPECT_NE(listed.out.find("\t" + file.name + "\n"), std::string::npos) << file.name;
  }
}

TEST_F(UnicodeCommandLineTest, FolderOutsideTheCodePageReceivesTheFiles) {
  const std::string archive = ArchiveAt("a.psarc", Files());
  const std::string folder = root_ + "\\出力\\Jürgen";
  const ChildOutcome extracted = Run({"extract", archive, folder});
  ASSERT_EQ(extracted.exit, 0u) << extracted.err;
  for (const NamedFile& file : Files()) {
    EXPECT_EQ(ReadBack(folder + "\\" + file.name), file.contents) << file.name;
  }
}

// A "\\?\" DIR is a path: its '?' once had a folder not yet made refused as a pattern.
TEST_F(UnicodeCommandLineTest, LongFormDirNotYetMadeIsMadeNotTakenForAPattern) {
  const std::string archive = ArchiveAt("a.psarc", Files());
  const std::string folder = "\\\\?\\" + root_ + "\\new\\曲 deeper";
  const ChildOutcome extracted = Run({"extract", archive, folder});
  ASSERT_EQ(extracted.exit, 0u) << extracted.err;
  for (const NamedFile& file : Files()) {
    EXPECT_EQ(ReadBack(root_ + "\\new\\曲 deeper\\" + file.name), file.contents) << file.name;
  }
}

TEST_F(UnicodeCommandLineTest, PatternsWithAccentedLettersSelectTheirEntries) {
  const std::string archive = ArchiveAt("a.psarc", Files());
  const std::string folder = root_ + "\\out";
  const ChildOutcome extracted = Run({"extract", archive, folder, "café.*", "**/été/*.xml", "曲/*"});
  ASSERT_EQ(extracted.exit, 0u) << extracted.err;
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(ReadBack(folder + "\\" + Files()[i].name), Files()[i].contents);
  }
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::u8path(host::NativePath(folder, "plain.bin"))));
}

TEST_F(UnicodeCommandLineTest, CatFindsAnEntryByItsAccentedName) {
  const std::string archive = ArchiveAt("é.psarc", Files());
  for (std::size_t index : {0u, 2u}) {
    const ChildOutcome shown = Run({"cat", archive, Files()[index].name});
    ASSERT_EQ(shown.exit, 0u) << shown.err;
    EXPECT_EQ(shown.out, TextOf(Files()[index].contents)) << Files()[index].name;
  }
}

TEST_F(UnicodeCommandLineTest, ArchivePathPast260CharactersIsOpened) {
  std::string name;
  for (int i = 0; i < 4; ++i) name += std::string(70, static_cast<char>('a' + i)) + "é\\";
  name += "long.psarc";
  const std::string archive = ArchiveAt(name, Files());
  ASSERT_GT(archive.size(), 260u);
  const ChildOutcome listed = Run({"list", archive});
  EXPECT_EQ(listed.exit, 0u) << listed.err;
  EXPECT_NE(listed.out.find("café.txt"), std::string::npos);
}

// cmd's quoting trap, typed as a user types it: a quoted folder that ends in \ reaches the
// program as ...Out Dir" (the \" a quote inside the argument), with what follows glued on. It is
// taken as the folder, the glued pattern split off; a quote inside a name is refused with the
// fix.
TEST_F(UnicodeCommandLineTest, QuotedFolderEndingInABackslashIsTheFolderItNames) {
  const std::string archive = ArchiveAt("a.psarc", Files());
  const std::string program = testing_support::BesideTestProgram("psarc-host.exe");
  const ChildOutcome whole =
      testing_support::RunChildTyped(program, "extract \"" + archive + "\" \"" + root_ + "\\Out Dir\\\"", root_);
  ASSERT_EQ(whole.exit, 0u) << whole.err;
  for (const NamedFile& file : Files()) {
    EXPECT_EQ(ReadBack(root_ + "\\Out Dir\\" + file.name), file.contents) << file.name;
  }
  const ChildOutcome some = testing_support::RunChildTyped(
      program, "extract \"" + archive + "\" \"" + root_ + "\\My Out\\\" 曲\\* *.bin", root_);
  ASSERT_EQ(some.exit, 0u) << some.err;
  EXPECT_EQ(ReadBack(root_ + "\\My Out\\曲\\歌詞.txt"), Files()[2].contents);
  EXPECT_EQ(ReadBack(root_ + "\\My Out\\plain.bin"), Files()[3].contents);
  EXPECT_EQ(TextOf(ReadBack(root_ + "\\My Out\\café.txt")), "missing");
  const ChildOutcome refused = testing_support::RunChildTyped(
      program, "extract \"" + archive + "\" \"" + root_ + "\\a\\\"b\"", root_);
  EXPECT_EQ(refused.exit, 1u);
  EXPECT_EQ(refused.err, "psarc-host: \"" + root_ + "\\a\"b\" holds a quote: cmd takes \\\" for a "
                         "quote inside the argument, not its end; end a quoted folder without its "
                         "last \\ (\"" + root_ + "\\a\") or with \\\\ (\"" + root_ + "\\a\\\\\")\n");
}

TEST_F(UnicodeCommandLineTest, PluginOutsideTheCodePageIsLoaded) {
  const std::string plugin = root_ + "\\モジュール\\plug-in é.dll";
  ASSERT_TRUE(MakeFolders(root_ + "\\モジュール"));
  ASSERT_TRUE(CopyFileW(Wide(testing_support::BesideTestProgram("psarc.dll")).c_str(), Wide(plugin).c_str(), FALSE));
  const ChildOutcome shown = Run({"--plugin", plugin, "--version"});
  EXPECT_EQ(shown.exit, 0u) << shown.err;
  EXPECT_NE(shown.out.find("plug-in: "), std::string::npos);
}

}  // namespace
