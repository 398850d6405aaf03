// psarc-pack.exe started as Windows starts it, with a UTF-16 command line, on every form of
// path psarc-host.exe takes: "\\?\" paths, drive paths, relative ones, '/' separators, a
// trailing separator, names the ANSI code page cannot hold and paths past 260 characters. The
// archive is read back through the plug-in.

#include <windows.h>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "tests/support/child_process_win32.h"
#include "tests/support/plugin_driver.h"
#include "tests/support/read_back.h"
#include "tools/archive_builder/archive_builder.h"
#include "tools/common/system/native_path.h"
#include "tools/common/system/wide_text_win32.h"

namespace {

using archive_builder::Bytes;
using testing_support::ChildOutcome;

// Names use '/' as the archive stores them, so this map can be compared directly with what
// ReadBack gives. The tests' texts count on its four entries ("4 files packed, "), so a file added
// here changes them too.
const std::map<std::string, std::string>& Files() {
  static const std::map<std::string, std::string> files = {
      {"café.txt", "crème brûlée"},
      {"songs/été/Übung.xml", "<xml>übung</xml>"},
      {"曲/歌詞.txt", "歌詞の本文"},
      {"plain.bin", std::string(70000, 'p')}};
  return files;
}

// Lists and extracts the archive through the plug-in's exports and keys the contents by listed
// name. The listing check is an EXPECT because a fatal assertion cannot be used in a function that
// returns a value.
std::map<std::string, std::string> ReadBack(const std::string& archive) {
  const Bytes packed = testing_support::ReadBack(archive);
  const testing_support::Listed listed = testing_support::ListThroughExports(packed);
  EXPECT_EQ(listed.result, kQdxSuccess) << archive;
  const auto extracted = testing_support::ExtractAll(packed, listed);
  std::map<std::string, std::string> contents;
  // Record 0 is the names block, not a packed file, so the loop starts at 1; records and extracted
  // share one numbering.
  for (std::size_t i = 1; i < listed.records.size(); ++i) {
    contents[listed.records[i].name] =
        std::string(extracted[i].contents.begin(), extracted[i].contents.end());
  }
  return contents;
}

class PsarcPackWindowsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    wchar_t temp[MAX_PATH + 1] = {};
    // GetTempPathW answers 0 when it fails. The path it gives ends in a backslash, which is why
    // the folder's name is appended to it without a separator.
    ASSERT_NE(GetTempPathW(MAX_PATH + 1, temp), 0u);
    // A drive path ("Z:\..." under Wine), as a user types one.
    // The process number and the time: Wine reuses process numbers from one run to the next.
    root_ = host::Utf8(temp) + "psarc-pack-" + std::to_string(GetCurrentProcessId()) + "-" +
            std::to_string(GetTickCount64()) + "-Jürgen-曲-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name();
    ASSERT_TRUE(testing_support::MakeFolders(root_));
  }
  // GoogleTest calls this after a failed assertion in the test body as well, so a failing test
  // also has its tree removed.
  void TearDown() override { testing_support::RemoveTree(root_); }

  // Writes the four files of Files() below the folder, making each parent first. It returns void
  // because ASSERT needs that; a failed ASSERT ends this helper only, not the test that called it.
  void WriteFolder(const std::string& folder) {
    for (const auto& [name, contents] : Files()) {
      std::string path = folder + "\\" + name;
      // The parent is cut at the last backslash on the next line. Left as "songs/été/Übung.xml",
      // the name would be cut before "songs" and the inner folders would not be made.
      for (char& c : path) c = c == '/' ? '\\' : c;
      ASSERT_TRUE(testing_support::MakeFolders(path.substr(0, path.find_last_of('\\'))));
      ASSERT_TRUE(testing_support::WriteWholeFile(path, contents)) << path;
    }
  }

  // Runs the psarc-pack.exe that lies beside the test program. A test of relative paths passes
  // root_ as `current`, since such paths are resolved against the child's current folder and not
  // the test's.
  ChildOutcome Pack(const std::vector<std::string>& arguments, const std::string& current = "") {
    return testing_support::RunChild(testing_support::BesideTestProgram("psarc-pack.exe"),
                                     arguments, root_, current);
  }

  std::string root_;
};

TEST_F(PsarcPackWindowsTest, EveryFormOfPathPsarcHostTakesIsPacked) {
  WriteFolder(root_ + "\\出力 Jürgen");
  struct Form {
    const char* what;
    std::string archive;
    std::string folder;
    bool relative;  // run from root_
  };
  const std::string long_form = host::NativePath(root_, "");
  std::string slashed = root_;
  for (char& c : slashed) c = c == '\\' ? '/' : c;
  // Each form writes an archive of its own, a to f: an existing archive is refused without
  // --force, so a shared name would fail from the second form on. The form with ".." climbs out of
  // root_ and comes back in by root_'s last component.
  const Form forms[] = {
      {"drive paths", root_ + "\\a.psarc", root_ + "\\出力 Jürgen", false},
      {"\\\\?\\ paths", long_form + "\\b.psarc", long_form + "\\出力 Jürgen", false},
      {"relative paths", "c.psarc", "出力 Jürgen", true},
      {"relative with .\\ and ..", ".\\d.psarc", "..\\" + root_.substr(root_.find_last_of('\\') + 1) + "\\出力 Jürgen", true},
      {"'/' separators", slashed + "/e.psarc", slashed + "/出力 Jürgen", false},
      {"a trailing separator", root_ + "\\f.psarc", root_ + "\\出力 Jürgen\\", false},
  };
  for (const Form& form : forms) {
    const ChildOutcome packed = Pack({form.archive, form.folder}, form.relative ? root_ : "");
    ASSERT_EQ(packed.exit, 0u) << form.what << ": " << packed.err;
    EXPECT_NE(packed.err.find("4 files packed, "), std::string::npos) << form.what << ": " << packed.err;
    // The test program does not run from root_, so a relative archive name has to be joined to
    // root_ before it can be read: ".\d.psarc" is read as root_ + "\.\d.psarc".
    const std::string archive = form.relative ? root_ + "\\" + form.archive : form.archive;
    EXPECT_EQ(ReadBack(archive), Files()) << form.what;
  }
}

TEST_F(PsarcPackWindowsTest, PathsPast260CharactersArePacked) {
  std::string deep = root_;
  // Each level adds a backslash, 70 letters and "é", which is 72 UTF-16 units. Four levels make
  // 288, past 260 before the root and the file name are counted, while each single name stays at
  // 71 units.
  for (int i = 0; i < 4; ++i) deep += "\\" + std::string(70, static_cast<char>('a' + i)) + "é";
  WriteFolder(deep + "\\in");
  const std::string archive = deep + "\\long 曲.psarc";
  // size() counts UTF-8 bytes, where "é" takes two, so this is a looser measure than the UTF-16
  // length Windows goes by; the levels above pass 260 in either.
  ASSERT_GT(archive.size(), 260u);
  const ChildOutcome packed = Pack({archive, deep + "\\in"});
  ASSERT_EQ(packed.exit, 0u) << packed.err;
  EXPECT_EQ(ReadBack(archive), Files());
}

TEST_F(PsarcPackWindowsTest, DashCKeepsThePathsOfFilesAndFoldersGiven) {
  WriteFolder(root_ + "\\mod");
  // The archive's own path is absolute, while the three inputs are relative to the -C folder. A
  // folder, a single file and a folder at the top are given in an order that is not the archive's.
  const ChildOutcome packed = Pack({"-C", root_ + "\\mod", root_ + "\\g.psarc", "songs\\été", "café.txt", "曲"});
  ASSERT_EQ(packed.exit, 0u) << packed.err;
  // plain.bin was written to the folder but not given, so it must not appear. The others keep
  // their path below the -C folder, with "songs\été" stored with '/'.
  const std::map<std::string, std::string> expected = {
      {"café.txt", Files().at("café.txt")},
      {"songs/été/Übung.xml", Files().at("songs/été/Übung.xml")},
      {"曲/歌詞.txt", Files().at("曲/歌詞.txt")}};
  EXPECT_EQ(ReadBack(root_ + "\\g.psarc"), expected);
}

TEST_F(PsarcPackWindowsTest, ExistingArchiveIsKeptWithoutForceAndAFailureSaysWhy) {
  WriteFolder(root_ + "\\in");
  ASSERT_TRUE(testing_support::WriteWholeFile(root_ + "\\曲.psarc", "earlier"));
  const ChildOutcome refused = Pack({root_ + "\\曲.psarc", root_ + "\\in"});
  EXPECT_EQ(refused.exit, 1u);
  EXPECT_NE(refused.err.find("曲.psarc\" exists; --force replaces it"), std::string::npos) << refused.err;
  // The refusal must come before the existing file is opened for writing: its old contents are
  // still there.
  EXPECT_EQ(testing_support::TextOf(testing_support::ReadBack(root_ + "\\曲.psarc")), "earlier");
  // h.psarc does not exist yet, so this failure can come only from the folder that cannot be read,
  // and the message must give that folder as it was typed.
  const ChildOutcome missing = Pack({root_ + "\\h.psarc", root_ + "\\nowhere é"});
  EXPECT_EQ(missing.exit, 1u);
  EXPECT_NE(missing.err.find("cannot read \"" + root_ + "\\nowhere é\""), std::string::npos) << missing.err;
  const ChildOutcome replaced = Pack({"--force", "-q", root_ + "\\曲.psarc", root_ + "\\in"});
  ASSERT_EQ(replaced.exit, 0u) << replaced.err;
  // The summary line goes to standard error in the other runs, so an empty text here shows that -q
  // holds it back.
  EXPECT_EQ(replaced.err, "") << "-q prints nothing but errors";
  EXPECT_EQ(ReadBack(root_ + "\\曲.psarc"), Files());
}

// An archive as another writer lays it out: the names block last in the data, names that
// psarc-host.exe writes otherwise (a ':' Windows refuses), a case pair the file system takes
// for one name.
std::string OriginalOfAnotherWriter() {
  // The lines name entries 1 to 5 in this order, so the array of files below must keep the same
  // order; entry 0 is the block itself.
  const std::string names = "songs/été/Übung.xml\nnotes/a:b.txt\nRead.me\nread.me\nplain.bin\n";
  std::vector<archive_builder::EntrySpec> entries = {
      archive_builder::EntryOf(Bytes(names.begin(), names.end()), archive_builder::Storage::kZlib)};
  const std::pair<const char*, std::string> files[] = {
      {"songs/été/Übung.xml", "<xml>übung</xml>"}, {"notes/a:b.txt", "colon"}, {"Read.me", "upper"},
      {"read.me", "lower"}, {"plain.bin", std::string(70000, 'p')}};
  for (const auto& [name, contents] : files) {
    entries.push_back(archive_builder::EntryOf(Bytes(contents.begin(), contents.end()),
                                               archive_builder::Storage::kSmallest));
    // The digest is made from the stored name, "notes/a:b.txt" included, and not from the name a
    // file gets on disk.
    entries.back().name_digest = archive_builder::Md5Of(name);
  }
  archive_builder::DataLayout layout;
  // The numbers are entries in the order their data is laid down: the five files first, then the
  // names block, entry 0.
  layout.order = {1, 2, 3, 4, 5, 0};
  const Bytes bytes = archive_builder::BuildArchive(entries, {}, layout).bytes;
  return std::string(bytes.begin(), bytes.end());
}

// The round trip a modder makes, through psarc-host.exe and psarc-pack.exe, with every form of
// path: unchanged files give the original's bytes, a changed one changes its entry only.
TEST_F(PsarcPackWindowsTest, LikeRepacksWhatPsarcHostExtractedWithEveryFormOfPath) {
  // The original is written once and extracted once; every form below then packs that same folder.
  // Comparing whole files shows that --like took over the layout too, not just the contents.
  const std::string original = root_ + "\\原 original.psarc";
  ASSERT_TRUE(testing_support::WriteWholeFile(original, OriginalOfAnotherWriter()));
  const ChildOutcome extracted = testing_support::RunChild(
      testing_support::BesideTestProgram("psarc-host.exe"), {"extract", "-q", original, root_ + "\\x é"}, root_, "");
  ASSERT_EQ(extracted.exit, 0u) << extracted.err;
  std::string deep = root_;
  for (int i = 0; i < 4; ++i) deep += "\\" + std::string(70, static_cast<char>('a' + i));
  ASSERT_TRUE(testing_support::MakeFolders(deep));
  const std::string long_form = host::NativePath(root_, "");
  std::string slashed = root_;
  for (char& c : slashed) c = c == '\\' ? '/' : c;
  struct Form {
    const char* what;
    std::string like;
    std::string archive;
    std::string folder;
    bool relative;  // run from root_
  };
  const Form forms[] = {
      {"drive paths", original, root_ + "\\a.psarc", root_ + "\\x é", false},
      {"\\\\?\\ paths", long_form + "\\原 original.psarc", long_form + "\\b.psarc", long_form + "\\x é", false},
      {"relative paths", "原 original.psarc", "c.psarc", "x é", true},
      {"'/' separators", slashed + "/原 original.psarc", slashed + "/d.psarc", slashed + "/x é/", false},
      {"paths past 260 characters", original, deep + "\\e 曲.psarc", root_ + "\\x é", false},
  };
  for (const Form& form : forms) {
    const ChildOutcome packed = Pack({"--like", form.like, form.archive, form.folder}, form.relative ? root_ : "");
    ASSERT_EQ(packed.exit, 0u) << form.what << ": " << packed.err;
    // The names block is not counted, so five files stand for the archive's six entries. The text
    // stops at the semicolon because only these counts matter here.
    EXPECT_NE(packed.err.find("5 files packed (5 unchanged, 0 changed, 0 added; "), std::string::npos)
        << form.what << ": " << packed.err;
    const std::string archive = form.relative ? root_ + "\\" + form.archive : form.archive;
    EXPECT_EQ(testing_support::TextOf(testing_support::ReadBack(archive)), OriginalOfAnotherWriter())
        << form.what;
  }

  // Windows refuses ':' in a file name, so extract wrote the entry "notes/a:b.txt" as "a_b.txt".
  // Changing that file must reach the entry under its stored name.
  ASSERT_TRUE(testing_support::WriteWholeFile(root_ + "\\x é\\notes\\a_b.txt", "changed"));
  const ChildOutcome changed = Pack({"--like", original, root_ + "\\f.psarc", root_ + "\\x é"});
  ASSERT_EQ(changed.exit, 0u) << changed.err;
  EXPECT_NE(changed.err.find("(4 unchanged, 1 changed, 0 added; "), std::string::npos) << changed.err;
  const std::map<std::string, std::string> contents = ReadBack(root_ + "\\f.psarc");
  EXPECT_EQ(contents.at("notes/a:b.txt"), "changed");
  EXPECT_EQ(contents.at("read.me"), "lower");
  // Still five names: "a_b.txt" was matched to its entry and not added beside it as a sixth.
  EXPECT_EQ(contents.size(), 5u);
}

TEST_F(PsarcPackWindowsTest, LikeOfAnArchiveThePlugInDoesNotTakeWritesNothing) {
  WriteFolder(root_ + "\\in");
  std::string lzma = OriginalOfAnotherWriter();
  // Bytes 8 to 11 of the header name the compression. Only they change, so the refusal rests on
  // this field and not on a damaged archive.
  lzma.replace(8, 4, "lzma");
  ASSERT_TRUE(testing_support::WriteWholeFile(root_ + "\\lzma.psarc", lzma));
  const ChildOutcome refused = Pack({"--like", root_ + "\\lzma.psarc", root_ + "\\g.psarc", root_ + "\\in"});
  EXPECT_EQ(refused.exit, 1u);
  EXPECT_NE(refused.err.find("lzma blocks"), std::string::npos) << refused.err;
  // The text "missing" stands for an archive that was not written, so this fails if g.psarc was
  // left behind, whole or in part.
  EXPECT_EQ(testing_support::TextOf(testing_support::ReadBack(root_ + "\\g.psarc")), "missing");
}

}  // namespace
