/*
 * Gives argument lists, without a program name, to ParsePackCommandLine and checks the PackRequest
 * it fills or the reason it gives when it returns false. Most checks are rows of a table, and each
 * row is parsed into a fresh request so that no option carries over to the next. Of the operands,
 * the first is the archive and the rest are the inputs, at least one of which is needed unless
 * help or the version is asked for. Reasons are compared as well as results, because a list can be
 * refused for the wrong mistake.
 */
#include "tools/psarc-pack/pack_command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/common/system/name_comparison.h"

namespace {

// A refused row is checked only for giving some reason, so its level, raw and force are fillers.
struct CommandLineCase {
  std::vector<std::string> args;
  bool accepted;
  int level;     // when accepted
  bool raw;
  bool force;
};

// Guards against --level 12 reaching the compressor and --level abc being taken as 0.
TEST(PackCommandLineTest, LevelIsADigitAndOtherMistakesAreUsageErrors) {
  // The first row fixes the defaults: level 6, not raw, not forced. Options may stand before or
  // after the operands, and the level may follow a space or '='. The refused levels are two
  // digits, no number, a sign, a digit with a letter after it, and an empty value.
  const CommandLineCase cases[] = {
      {{"a.psarc", "dir"}, true, 6, false, false},
      {{"--level", "0", "a.psarc", "dir"}, true, 0, false, false},
      {{"--level", "9", "--force", "a.psarc", "dir"}, true, 9, false, true},
      {{"--level=3", "a.psarc", "dir"}, true, 3, false, false},
      {{"a.psarc", "dir", "--raw"}, true, 6, true, false},
      {{"--level", "12", "a.psarc", "dir"}, false, 0, false, false},
      {{"--level", "abc", "a.psarc", "dir"}, false, 0, false, false},
      {{"--level", "-1", "a.psarc", "dir"}, false, 0, false, false},
      {{"--level", "5x", "a.psarc", "dir"}, false, 0, false, false},
      {{"--level", "", "a.psarc", "dir"}, false, 0, false, false},
      {{"a.psarc", "dir", "--level"}, false, 0, false, false},
      {{"--fast", "a.psarc", "dir"}, false, 0, false, false},
      {{"--raw=yes", "a.psarc", "dir"}, false, 0, false, false},
      {{"a.psarc"}, false, 0, false, false},
  };
  for (const CommandLineCase& item : cases) {
    std::string shown;
    // The brackets keep an empty argument visible: --level with an empty value shows as
    // [--level][].
    for (const std::string& arg : item.args) shown += "[" + arg + "]";
    archive_builder::PackRequest request;
    std::string problem;
    const bool accepted = archive_builder::ParsePackCommandLine(item.args, &request, &problem);
    ASSERT_EQ(accepted, item.accepted) << shown << ": " << problem;
    if (!accepted) {
      EXPECT_FALSE(problem.empty()) << shown;
      continue;
    }
    EXPECT_EQ(request.level, item.level) << shown;
    // Compared as a truth value, so a row that is not raw also fails if the storage comes out as
    // kRaw.
    EXPECT_EQ(request.storage == archive_builder::Storage::kRaw, item.raw) << shown;
    EXPECT_EQ(request.force, item.force) << shown;
    EXPECT_EQ(request.archive, "a.psarc");
    EXPECT_EQ(request.inputs, std::vector<std::string>{"dir"});
  }
}

// Guards against an unknown one-letter option passing for an input name.
TEST(PackCommandLineTest, UnknownOptionsOfOneLetterOrMoreAreRefusedByName) {
  // "-qv" joins two switches that are known when apart, and "--jobs2" is a known name with a digit
  // run on; neither may be read as the option it resembles.
  for (const char* option : {"-x", "-f", "-H", "-qv", "--jobs2", "--verbose=1"}) {
    archive_builder::PackRequest request;
    std::string problem;
    EXPECT_FALSE(archive_builder::ParsePackCommandLine({option, "a.psarc", "dir"}, &request, &problem))
        << option;
    // The reason must hold the option without its value: "--verbose=1" is looked for as
    // "--verbose". With no '=' find gives npos, and substr then keeps the whole option.
    EXPECT_NE(problem.find(std::string(option).substr(0, std::string(option).find('='))),
              std::string::npos) << problem;
  }
}

// The forms of help psarc-host takes: --help, -h, -?, and on Windows /?, wherever they stand;
// natively "/?" is a path like any other.
TEST(PackCommandLineTest, HelpAsPsarcHostTakesIt) {
  // Asked at run time, so the same rows hold on both kinds of system.
  const bool windows = host::BackslashSeparatesFolders();
  const struct {
    std::vector<std::string> args;
    bool help;
  } cases[] = {
      {{"--help"}, true},
      {{"-h"}, true},
      {{"-?"}, true},
      {{"a.psarc", "dir", "-h"}, true},
      {{"/?"}, windows},
      {{"a.psarc", "/?"}, windows},
      {{"--", "-h", "x"}, false},
  };
  for (const auto& c : cases) {
    archive_builder::PackRequest request;
    std::string problem;
    const bool accepted = archive_builder::ParsePackCommandLine(c.args, &request, &problem);
    // Help counts only when the line is also accepted, so a false row passes whether the line is
    // refused or accepted without help. After "--", "-h" is an operand and must not bring up the
    // help.
    EXPECT_EQ(accepted && request.show_help, c.help) << c.args.back() << ": " << problem;
  }
}

TEST(PackCommandLineTest, JobsFoldersFlagsAndOperandsAreRead) {
  archive_builder::PackRequest request;
  std::string problem;
  // One line with many options at once, to show that none swallows its neighbour: -j and -C each
  // take the next argument, and the switches after them take nothing. The "--" ends the options,
  // so "-dash.txt" is an input in spite of its dash.
  ASSERT_TRUE(archive_builder::ParsePackCommandLine(
      {"-j", "3", "-C", "mod", "--ignore-case", "--absolute-names", "--follow-links", "-q",
       "a.psarc", "songs", "extra.xml", "--", "-dash.txt"},
      &request, &problem)) << problem;
  EXPECT_EQ(request.jobs, 3u);
  EXPECT_EQ(request.base_folder, "mod");
  EXPECT_TRUE(request.ignore_case);
  EXPECT_TRUE(request.absolute_names);
  EXPECT_TRUE(request.follow_links);
  EXPECT_TRUE(request.quiet);
  EXPECT_EQ(request.archive, "a.psarc");
  // The outer parentheses keep the commas in the braces from splitting the macro's arguments.
  EXPECT_EQ(request.inputs, (std::vector<std::string>{"songs", "extra.xml", "-dash.txt"}));

  struct JobsCase {
    std::vector<std::string> args;
    unsigned jobs;  // 0: refused
  };
  // The ends of the range are tried from both sides: 1 and 1024 are taken, 0 and 1025 refused. A
  // sign is refused too, so "+4" is not read as 4.
  const JobsCase jobs_cases[] = {
      {{"-j8"}, 8}, {{"--jobs=1024"}, 1024}, {{"--jobs", "1"}, 1}, {{"-j0"}, 0},
      {{"-j", "1025"}, 0}, {{"--jobs=x"}, 0}, {{"-j"}, 0}, {{"-j", "+4"}, 0},
  };
  for (const JobsCase& item : jobs_cases) {
    archive_builder::PackRequest jobs_request;
    std::vector<std::string> args = item.args;
    // The lone "-j" row gets no operands, or it would take "a.psarc" as its value and no longer
    // test a missing one.
    if (args.size() > 1 || args[0] != "-j") {
      args.push_back("a.psarc");
      args.push_back("dir");
    }
    const bool accepted = archive_builder::ParsePackCommandLine(args, &jobs_request, &problem);
    EXPECT_EQ(accepted, item.jobs != 0) << item.args[0];
    if (accepted) {
      EXPECT_EQ(jobs_request.jobs, item.jobs) << item.args[0];
    }
  }
}

TEST(PackCommandLineTest, HelpAndVersionNeedNoOperandsAndQuietExcludesVerbose) {
  // Either option makes a line complete by itself, though an ordinary line without an archive and
  // an input is refused.
  for (const char* option : {"--help", "--version"}) {
    archive_builder::PackRequest request;
    std::string problem;
    EXPECT_TRUE(archive_builder::ParsePackCommandLine({option}, &request, &problem)) << problem;
    EXPECT_TRUE(request.show_help || request.show_version);
  }
  archive_builder::PackRequest request;
  std::string problem;
  EXPECT_FALSE(archive_builder::ParsePackCommandLine({"-q", "-v", "a.psarc", "dir"}, &request, &problem));
  // The reason has to name both switches, since each is valid without the other.
  EXPECT_NE(problem.find("-q and -v"), std::string::npos);
}

// Guards against the forms the option parser takes on its own (letters run together, a value
// given to a switch, an empty value after '=' taken from the next argument) reaching psarc-pack
// otherwise than its help shows them.
TEST(PackCommandLineTest, FormsTheHelpDoesNotShowAreRefusedAndValuesAreTakenAsTyped) {
  struct FormCase {
    std::vector<std::string> args;
    // Unlike the other tables, this one holds the full text, so a change of wording in the parser
    // has to be made here too.
    const char* problem;  // the whole reason; empty: accepted
    int level;            // when accepted
    const char* base_folder;
    bool quiet;
  };
  // Joining is refused for switches ("-vq") but taken for a letter with a value ("-Cmod"). A value
  // is taken as it stands even if it looks like an option: after "-C", "-q" is the folder, and
  // quiet stays false. An empty value after '=' is reported as empty and does not use up
  // "a.psarc". When an option is repeated the last one counts, so --level 1 and then --level=7
  // gives 7.
  const FormCase cases[] = {
      {{"-vq", "a.psarc", "dir"}, "unknown option -vq", 0, "", false},
      {{"-hq", "a.psarc", "dir"}, "unknown option -hq", 0, "", false},
      {{"--raw=true", "a.psarc", "dir"}, "option --raw takes no value", 0, "", false},
      {{"--force=1", "a.psarc", "dir"}, "option --force takes no value", 0, "", false},
      {{"a.psarc", "dir", "-C"}, "-C needs a value", 0, "", false},
      {{"a.psarc", "dir", "-j"}, "-j needs a value", 0, "", false},
      {{"--like=", "new.psarc", "x"}, "--like needs the original archive", 0, "", false},
      {{"--level=", "a.psarc", "dir"}, "--level takes a number from 0 to 9, not ''", 0, "", false},
      {{"--level", "1", "--level=7", "a.psarc", "dir"}, "", 7, "", false},
      {{"-C", "-q", "a.psarc", "dir"}, "", 6, "-q", false},
      {{"-Cmod", "-q", "a.psarc", "dir"}, "", 6, "mod", true},
  };
  for (const FormCase& item : cases) {
    std::string shown;
    for (const std::string& arg : item.args) shown += "[" + arg + "]";
    archive_builder::PackRequest request;
    std::string problem;
    const bool accepted = archive_builder::ParsePackCommandLine(item.args, &request, &problem);
    // Checked before the result and for accepted rows too, so a successful parse must leave the
    // reason empty.
    EXPECT_EQ(problem, item.problem) << shown;
    ASSERT_EQ(accepted, std::string(item.problem).empty()) << shown;
    if (!accepted) continue;
    EXPECT_EQ(request.level, item.level) << shown;
    EXPECT_EQ(request.base_folder, item.base_folder) << shown;
    EXPECT_EQ(request.quiet, item.quiet) << shown;
    EXPECT_EQ(request.archive, "a.psarc") << shown;
    EXPECT_EQ(request.inputs, std::vector<std::string>{"dir"}) << shown;
  }
}

// A null like marks a row that must be refused; drop_missing then goes unchecked.
struct LikeCase {
  std::vector<std::string> args;
  const char* like;       // nullptr: refused
  bool drop_missing;
  const char* problem;    // found in the reason when refused
};

TEST(PackCommandLineTest, LikeTakesTheOriginalAndDropMissingNeedsIt) {
  // An empty value and a missing one are told apart, "needs the original archive" against "needs a
  // value". --drop-missing is refused without --like, while --ignore-case and --absolute-names are
  // refused with it. The operand rule still holds: the original archive does not count as an
  // input.
  const LikeCase cases[] = {
      {{"--like", "game.psarc", "new.psarc", "x"}, "game.psarc", false, ""},
      {{"--like=game.psarc", "--drop-missing", "new.psarc", "x"}, "game.psarc", true, ""},
      {{"-C", "mod", "--like", "game.psarc", "new.psarc", "songs"}, "game.psarc", false, ""},
      {{"--like", "", "new.psarc", "x"}, nullptr, false, "--like needs the original archive"},
      {{"new.psarc", "x", "--like"}, nullptr, false, "--like needs a value"},
      {{"--drop-missing", "new.psarc", "x"}, nullptr, false, "--drop-missing is an option of --like"},
      {{"--like", "g.psarc", "--ignore-case", "new.psarc", "x"}, nullptr, false,
       "--ignore-case cannot be given with --like"},
      {{"--like", "g.psarc", "--absolute-names", "new.psarc", "x"}, nullptr, false,
       "--absolute-names cannot be given with --like"},
      {{"--like", "g.psarc", "new.psarc"}, nullptr, false, "at least one file or folder"},
      {{"--drop-missing=yes", "--like", "g.psarc", "new.psarc", "x"}, nullptr, false, "takes no value"},
  };
  for (const LikeCase& item : cases) {
    std::string shown;
    for (const std::string& arg : item.args) shown += "[" + arg + "]";
    archive_builder::PackRequest request;
    std::string problem;
    const bool accepted = archive_builder::ParsePackCommandLine(item.args, &request, &problem);
    // Has to be an ASSERT: if a row meant to be refused were accepted, going on would compare
    // request.like with a null pointer.
    ASSERT_EQ(accepted, item.like != nullptr) << shown << ": " << problem;
    if (!accepted) {
      // Only part of the reason is looked for, so the words around it may change.
      EXPECT_NE(problem.find(item.problem), std::string::npos) << shown << ": " << problem;
      continue;
    }
    EXPECT_EQ(request.like, item.like) << shown;
    EXPECT_EQ(request.drop_missing, item.drop_missing) << shown;
    EXPECT_EQ(request.archive, "new.psarc") << shown;
  }
}

}  // namespace
