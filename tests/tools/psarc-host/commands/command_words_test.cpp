#include "tools/psarc-host/commands/command_words.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/common/system/name_comparison.h"

namespace {

TEST(CommandWordsTest, TheCommandIsFoundPastOptionsAndTheirValues) {
  struct Case {
    std::vector<std::string> arguments;
    std::size_t position;
  };
  const Case cases[] = {
      {{"psarc-host"}, 1},
      {{"psarc-host", "list", "a.psarc"}, 1},
      {{"psarc-host", "--jobs", "4", "extract", "a.psarc"}, 3},
      {{"psarc-host", "-j", "4", "-q", "test", "a.psarc"}, 4},
      {{"psarc-host", "--jobs=4", "-j4", "x"}, 3},
      {{"psarc-host", "--plugin", "p.so", "a.psarc"}, 3},
      {{"psarc-host", "-q", "--plugin"}, 3},
      // A lone "-" is an operand, as a file name.
      {{"psarc-host", "-"}, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(host::OperandPosition(c.arguments), c.position) << c.arguments.back();
  }
}

TEST(CommandWordsTest, ExtractWithoutDirGoesIntoAFolderNamedAfterTheArchive) {
  const std::string separator = host::BackslashSeparatesFolders() ? "\\" : "/";
  struct Case {
    std::string archive;
    bool beside;
    std::string folder;
  };
  const Case cases[] = {
      {"toolkit.psarc", false, "toolkit"},
      {"dlc/toolkit.psarc", false, "toolkit"},
      {"dlc/toolkit.psarc", true, "dlc" + separator + "toolkit"},
      {"songs.v2.psarc", false, "songs.v2"},
      // Named as the archive itself would be the archive: the folder gets a suffix.
      {"toolkit", false, "toolkit_files"},
      {".psarc", false, ".psarc_files"},
      // Stems that would name the folder above or this one.
      {"...psarc", false, "...psarc_files"},
      {"..psarc", false, "..psarc_files"},
      {"dlc/...psarc", true, "dlc" + separator + "...psarc_files"},
      {". .psarc", false, ". .psarc_files"},
      {"Jürgen/曲.psarc", true, "Jürgen" + separator + "曲"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(host::FolderNamedAfter(c.archive, c.beside), c.folder) << c.archive;
  }
}

TEST(CommandWordsTest, HelpAsPeopleSpellIt) {
  std::vector<std::string> arguments = {"psarc-host", "-?", "/?", "-h", "extract"};
  host::SpellHelpAsHelp(&arguments);
  EXPECT_EQ(arguments[1], "--help");
  EXPECT_EQ(arguments[2], host::BackslashSeparatesFolders() ? "--help" : "/?");
  EXPECT_EQ(arguments[3], "-h");
  EXPECT_EQ(arguments[4], "extract");
}

// On Windows the '?' of "\\?\" marks a path taken as it is: such a DIR was once refused as a
// pattern while its folder was not yet made.
TEST(CommandWordsTest, DirWithAWildcardIsAPatternUnlessALongFormPathOnWindows) {
  const bool windows = host::BackslashSeparatesFolders();
  struct Case {
    std::string folder;
    bool pattern;
  };
  const Case cases[] = {
      {"out", false},
      {"songs/out", false},
      {"*.xml", true},
      {"out?", true},
      {"d/**/x", true},
      {"\\\\?\\Z:\\tmp\\new", !windows},
      {"\\\\?\\C:\\out*", !windows},
      {"\\\\?\\UNC\\server\\share\\new", !windows},
      // Not the prefix: a '?' elsewhere, or the prefix not at the start.
      {"\\\\?", true},
      {"\\\\?x\\out", true},
      {"\\\\server\\out?", true},
      {"out\\\\?\\x", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(host::ReadsAsPattern(c.folder), c.pattern) << c.folder;
  }
}

}  // namespace
