/*
 * Packs small trees made in a temporary folder and checks the names their entries get, or the
 * reason when packing is refused. Names are read back through the plug-in, so they are checked as
 * it lists them. One table covers how inputs and the base folder shape a name, a second the length
 * limit, and the last test asks NameProblem directly.
 */
#include "tools/psarc-pack/pack_inputs.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "tests/support/read_back.h"
#include "tests/support/temp_folder.h"
#include "tests/tools/psarc-pack/pack_fixture.h"
#include "tools/psarc-pack/folder_packer.h"

namespace {

namespace fs = std::filesystem;
using archive_builder::Bytes;
using testing_support::ReadBack;
using testing_support::TempFolder;

// The map yields its names in byte order, so expected lists must be sorted the same way, with
// "A.xml" before "a.xml".
std::vector<std::string> Names(const std::map<std::string, Bytes>& contents) {
  std::vector<std::string> names;
  for (const auto& [name, bytes] : contents) names.push_back(name);
  return names;
}

TEST(PackInputsTest, FilesAndFoldersAreNamedByTheRuleWithAndWithoutDashC) {
  struct Case {
    const char* base;  // -C, "" for none; relative to the test's folder
    std::vector<std::string> inputs;  // relative to the test's folder without -C
    bool ignore_case;
    std::vector<std::string> names;   // empty: refused
    const char* said;                 // in the refusal
  };
  // Without a base, a folder gives the names below it and a file its last part, so mod/songs gives
  // "A.xml" and "b/c.xml". With base mod the path from the base is kept, giving "songs/A.xml". A
  // closing '/' or a leading "./" changes nothing.
  const Case cases[] = {
      {"", {"mod/songs", "mod/extra.xml"}, false, {"A.xml", "b/c.xml", "extra.xml"}, ""},
      {"", {"mod/songs/"}, false, {"A.xml", "b/c.xml"}, ""},
      {"mod", {"songs", "extra.xml"}, false, {"extra.xml", "songs/A.xml", "songs/b/c.xml"}, ""},
      {"mod", {"./songs/", "extra.xml"}, false, {"extra.xml", "songs/A.xml", "songs/b/c.xml"}, ""},
      {"mod", {"songs/b"}, false, {"songs/b/c.xml"}, ""},
      {"mod", {"."}, false, {"extra.xml", "other/a.xml", "songs/A.xml", "songs/b/c.xml"}, ""},
      {"mod", {"../mod/extra.xml"}, false, {}, "inside DIR"},
      {"", {"mod/songs", "mod/songs"}, false, {}, "two files would have that name"},
      {"", {"mod/songs/A.xml", "mod/other/a.xml"}, false, {"A.xml", "a.xml"}, ""},
      {"", {"mod/songs/A.xml", "mod/other/a.xml"}, true, {}, "letter case ignored"},
      {"", {"mod/missing"}, false, {}, "cannot read \"mod/missing\""},
  };
  const TempFolder folder;
  // A.xml and a.xml lie in different folders, so both can exist where the file system ignores
  // letter case, and they meet only when packed as single files.
  pack_fixture::WriteTree(folder.FsPath(), {{"mod/songs/A.xml", archive_builder::PatternBytes(10, 1)},
                                          {"mod/songs/b/c.xml", archive_builder::PatternBytes(20, 2)},
                                          {"mod/other/a.xml", archive_builder::PatternBytes(30, 3)},
                                          {"mod/extra.xml", archive_builder::PatternBytes(40, 4)}});
  // Lies beside mod, not in it, so the row that packs "." does not find the archive among its
  // inputs.
  const fs::path archive = folder.FsPath() / "a.psarc";
  const fs::path start = fs::current_path();
  // The inputs are relative paths, which are resolved against the current folder of the whole
  // process.
  fs::current_path(folder.FsPath());
  for (const Case& item : cases) {
    archive_builder::PackRequest request;
    request.archive = archive.u8string();
    request.inputs = item.inputs;
    request.base_folder = item.base;
    request.ignore_case = item.ignore_case;
    // Every row packs to the same archive, so rows after the first success have to overwrite it.
    request.force = true;
    request.jobs = 2;
    const archive_builder::PackOutcome outcome = archive_builder::Pack(request);
    const std::string shown = std::string(item.base) + " " + item.inputs[0];
    if (item.names.empty()) {
      EXPECT_FALSE(outcome.packed) << shown;
      EXPECT_NE(outcome.problem.find(item.said), std::string::npos) << shown << ": " << outcome.problem;
      continue;
    }
    ASSERT_TRUE(outcome.packed) << shown << ": " << outcome.problem;
    EXPECT_EQ(Names(pack_fixture::ContentsByName(ReadBack(archive.u8string()))), item.names)
        << shown;
  }
  fs::current_path(start);
}

// The plug-in's records hold 255 bytes of a name, and its names block ends a name at a line
// feed: packed, such names would come out as Entry_N.bin, or shift every later name.
TEST(PackInputsTest, NamesThePluginCannotListAreRefusedWithTheReason) {
  struct Case {
    std::size_t length;
    bool absolute_names;
    const char* said;  // empty: packed under its name
  };
  const Case cases[] = {
      {255, false, ""},
      {255, true, ""},  // the listing drops the leading '/'
      {256, false, "is 256 bytes long; the plug-in lists names of at most 255 bytes"},
      {300, true, "is 300 bytes long"},
  };
  for (const Case& item : cases) {
    const TempFolder folder;
    // Components of at most 100 bytes, which every file system takes.
    std::string name;
    while (name.size() + 101 < item.length) name += std::string(100, 'n') + "/";
    // For 255 the loop adds two folders of 101 bytes, each with its '/', and leaves 53 for the
    // file; 256 leaves 54 and 300 leaves 98. The strict comparison leaves at least one byte, so
    // the name never ends in '/'.
    name += std::string(item.length - name.size(), 'f');
    const fs::path file = folder.FsPath() / "in" / fs::u8path(name);
    std::error_code error;
    fs::create_directories(file.parent_path(), error);
    pack_fixture::WriteBytes(file, archive_builder::PatternBytes(10, 1));
    // Returns from the test, so the remaining rows are skipped too.
    if (!fs::exists(file, error)) GTEST_SKIP() << "this system takes no path this long";
    // The input is the folder itself with no base, so the entry's name is exactly the one built
    // above.
    archive_builder::PackRequest request =
        pack_fixture::RequestFor(folder.FsPath() / "a.psarc", {folder.FsPath() / "in"});
    request.absolute_names = item.absolute_names;
    const archive_builder::PackOutcome outcome = archive_builder::Pack(request);
    if (std::string(item.said).empty()) {
      ASSERT_TRUE(outcome.packed) << item.length << ": " << outcome.problem;
      EXPECT_EQ(Names(pack_fixture::ContentsByName(ReadBack(folder.Path(), "a.psarc"))),
                std::vector<std::string>{name});
      continue;
    }
    EXPECT_FALSE(outcome.packed) << item.length;
    EXPECT_NE(outcome.problem.find(item.said), std::string::npos) << outcome.problem;
    // A refusal must come without an archive left at the target.
    EXPECT_FALSE(fs::exists(folder.FsPath() / "a.psarc"));
  }
}

// Calls the check directly, because Windows allows neither a line feed nor a backslash in a file
// name. An empty result means the name can be packed, and 255 and 256 bytes are the two sides of
// the limit.
TEST(PackInputsTest, NameProblemSaysWhyForEachKindOfName) {
  EXPECT_EQ(archive_builder::NameProblem("songs/a.xml"), "");
  EXPECT_EQ(archive_builder::NameProblem(std::string(255, 'x')), "");
  EXPECT_NE(archive_builder::NameProblem("two\nlines").find("line feed"), std::string::npos);
  EXPECT_NE(archive_builder::NameProblem("back\\slash/f.txt").find("backslash, which readers take"),
            std::string::npos);
  EXPECT_NE(archive_builder::NameProblem(std::string(256, 'x')).find("256 bytes"), std::string::npos);
}

}  // namespace
