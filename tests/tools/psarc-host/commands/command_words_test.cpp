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
      // DIR as 7-Zip, unzip and tar name it, before the command.
      {{"psarc-host", "-o", "out", "extract", "a.psarc"}, 3},
      {{"psarc-host", "-d", "out", "-C", "out", "--output", "out", "x"}, 7},
      {{"psarc-host", "-oout", "x"}, 2},
      {{"psarc-host", "-q", "--plugin"}, 3},
      // A lone "-" is an operand, as a file name.
      {{"psarc-host", "-"}, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(host::OperandPosition(c.arguments), c.position) << c.arguments.back();
  }
}

// One rule for extract without DIR and for a dropped archive: the folder beside the archive.
TEST(CommandWordsTest, ExtractWithoutDirGoesIntoAFolderNamedAfterTheArchiveBesideIt) {
  const std::string separator = host::BackslashSeparatesFolders() ? "\\" : "/";
  struct Case {
    std::string archive;
    std::string folder;
  };
  const Case cases[] = {
      {"toolkit.psarc", "toolkit"},
      {"dlc/toolkit.psarc", "dlc" + separator + "toolkit"},
      {"songs.v2.psarc", "songs.v2"},
      // Named as the archive itself would be the archive: the folder gets a suffix.
      {"toolkit", "toolkit_files"},
      {".psarc", ".psarc_files"},
      // Stems that would name the folder above or this one.
      {"...psarc", "...psarc_files"},
      {"..psarc", "..psarc_files"},
      {"dlc/...psarc", "dlc" + separator + "...psarc_files"},
      {". .psarc", ". .psarc_files"},
      {"Jürgen/曲.psarc", "Jürgen" + separator + "曲"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(host::FolderNamedAfter(c.archive), c.folder) << c.archive;
  }
}

TEST(CommandWordsTest, SevenZipsLettersNameTheirCommands) {
  const std::pair<const char*, const char*> cases[] = {
      {"x", "extract"}, {"e", "extract"}, {"l", "list"},       {"t", "test"},
      {"list", "list"}, {"X", "X"},       {"a.psarc", "a.psarc"}, {"", ""}};
  for (const auto& [word, command] : cases) EXPECT_EQ(host::CommandNamed(word), command) << word;
}

TEST(CommandWordsTest, SlipsInACommandAreAnsweredWithTheNearestOne) {
  const std::pair<const char*, const char*> cases[] = {
      {"extarct", "extract"}, {"lsit", "list"},  {"exract", "extract"}, {"tset", "test"},
      {"lst", "list"},        {"inf", "info"},   {"hlep", "help"},      {"extracted", "extract"},
      // Unlike any command, or a path: nothing to suggest.
      {"frobnicate", ""},     {"a", ""},         {"ls", ""},            {"list.psarc", ""}};
  for (const auto& [word, nearest] : cases) EXPECT_EQ(host::NearestCommand(word), nearest) << word;
  EXPECT_EQ(host::UnknownCommandText("extarct"),
            "unknown command \"extarct\" (did you mean extract?); the commands are list, extract, "
            "test, cat, info");
  EXPECT_EQ(host::UnknownCommandText("frobnicate"),
            "unknown command \"frobnicate\"; the commands are list, extract, test, cat, info");
}

// Archives given alone are a drop; anything else that names no command is told what it is.
TEST(CommandWordsTest, ALineWithoutACommandIsADropOrIsToldWhatItIs) {
  struct Case {
    std::vector<std::string> arguments;
    std::vector<std::string> archives;
    std::string refusal;
  };
  const Case cases[] = {
      {{"psarc-host", "a.psarc"}, {"a.psarc"}, ""},
      {{"psarc-host", "C:\\Games\\nope.psarc"}, {"C:\\Games\\nope.psarc"}, ""},
      {{"psarc-host", "a1.psarc", "a2.psarc", "dlc/a3.psarc"}, {"a1.psarc", "a2.psarc", "dlc/a3.psarc"}, ""},
      {{"psarc-host", "a.psarc", "extract"}, {}, "the command comes first: give \"extract a.psarc\", not \"a.psarc extract\""},
      {{"psarc-host", "a.psarc", "x", "out"}, {}, "the command comes first: give \"extract a.psarc out\", not \"a.psarc x out\""},
      {{"psarc-host", "-q", "a.psarc", "list"}, {}, "the command comes first: give \"-q list a.psarc\", not \"-q a.psarc list\""},
      {{"psarc-host", "-q", "a.psarc"}, {}, "\"a.psarc\" is an archive, not a command: give the command first, as in \"extract a.psarc\""},
      {{"psarc-host", "lsit"}, {}, "unknown command \"lsit\" (did you mean list?); the commands are list, extract, test, cat, info"},
      {{"psarc-host", "extarct", "a.psarc"}, {}, "unknown command \"extarct\" (did you mean extract?); the commands are list, extract, test, cat, info"},
      {{"psarc-host", "--jobs", "2", "frobnicate"}, {}, "unknown command \"frobnicate\"; the commands are list, extract, test, cat, info"},
  };
  for (const Case& c : cases) {
    const host::WithoutCommand read = host::ReadWithoutCommand(c.arguments, host::OperandPosition(c.arguments));
    EXPECT_EQ(read.archives, c.archives) << c.arguments.back();
    EXPECT_EQ(read.refusal, c.refusal) << c.arguments.back();
  }
}

// The strings cmd hands over for a quoted folder that ends in \ (CommandLineToArgvW's reading).
TEST(CommandWordsTest, CmdsQuoteTrapIsUndoneOrToldWithItsFix) {
  struct Case {
    std::vector<std::string> arguments;
    std::vector<std::string> undone;  // empty: refused
    std::string refusal;
  };
  const Case cases[] = {
      // extract A "C:\Mods\Out Dir\"
      {{"p", "extract", "A", "C:\\Mods\\Out Dir\""}, {"p", "extract", "A", "C:\\Mods\\Out Dir\\"}, ""},
      // extract A "C:\Mods\My Out\" songs\arr\*.xml *.dds
      {{"p", "extract", "A", "C:\\Mods\\My Out\" songs\\arr\\*.xml *.dds"},
       {"p", "extract", "A", "C:\\Mods\\My Out\\", "songs\\arr\\*.xml", "*.dds"}, ""},
      // extract -o "C:\" A
      {{"p", "extract", "-o", "C:\"", "A"}, {"p", "extract", "-o", "C:\\", "A"}, ""},
      // extract A "Out\"
      {{"p", "extract", "A", "Out\""}, {"p", "extract", "A", "Out\\"}, ""},
      // extract A "C:\Mods\a\"b" (a quote in the middle)
      {{"p", "extract", "A", "C:\\Mods\\a\"b"}, {},
       "\"C:\\Mods\\a\"b\" holds a quote: cmd takes \\\" for a quote inside the argument, not its end; "
       "end a quoted folder without its last \\ (\"C:\\Mods\\a\") or with \\\\ (\"C:\\Mods\\a\\\\\")"},
      // extract A "C:\x\" "songs\*.xml" (a second quoted argument glued on)
      {{"p", "extract", "A", "C:\\x\" songs\\*.xml\""}, {},
       "\"C:\\x\" songs\\*.xml\"\" holds a quote: cmd takes \\\" for a quote inside the argument, not "
       "its end; end a quoted folder without its last \\ (\"C:\\x\") or with \\\\ (\"C:\\x\\\\\")"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> arguments = c.arguments;
    std::string refusal;
    const bool undone = host::UndoQuoteTrap(&arguments, &refusal);
    if (!host::BackslashSeparatesFolders()) {
      // A Linux name may hold a quote: nothing changes.
      EXPECT_TRUE(undone);
      EXPECT_EQ(arguments, c.arguments);
      continue;
    }
    EXPECT_EQ(undone, !c.undone.empty()) << c.arguments.back();
    EXPECT_EQ(refusal, c.refusal) << c.arguments.back();
    if (undone) {
      EXPECT_EQ(arguments, c.undone) << c.arguments.back();
    }
  }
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
