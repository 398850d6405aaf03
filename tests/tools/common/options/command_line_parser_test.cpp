/*
 * Checks two steps in reading a command line, the rewriting of help spellings in the raw arguments
 * and the parse by CLI11, each with its own table. The parse cases end in one of three ways: a
 * call for help, a refusal turned into a message, or an operand stored in the bound variable.
 */
#include "tools/common/options/command_line_parser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/common/system/name_comparison.h"

namespace {

// Brackets each argument, so that empty ones and spaces inside them show in a failure message.
std::string Shown(const std::vector<std::string>& arguments) {
  std::string shown;
  for (const std::string& argument : arguments) shown += "[" + argument + "]";
  return shown;
}

// Guards against an operand after "--" (a pattern "-?") being read as a request for help.
TEST(CommandLineParserTest, HelpAsPeopleSpellItUpToTheEndOfOptions) {
  const bool windows = host::BackslashSeparatesFolders();
  struct Case {
    std::vector<std::string> arguments;
    std::size_t from;
    std::vector<std::string> spelled;
  };
  // Only whole arguments at or after `from` and before "--" are rewritten: with `from` 1 a leading
  // "-?" stays, and "-?x" stays because it is no exact match. "/?" changes only where a backslash
  // separates folders.
  const Case cases[] = {
      {{"psarc-host", "-?", "/?", "-h", "extract"},
       1,
       {"psarc-host", "--help", windows ? "--help" : "/?", "-h", "extract"}},
      {{"-?", "a.psarc", "dir"}, 0, {"--help", "a.psarc", "dir"}},
      {{"-?", "a.psarc"}, 1, {"-?", "a.psarc"}},
      {{"a.psarc", "--", "-?", "/?"}, 0, {"a.psarc", "--", "-?", "/?"}},
      {{"-?x", "?", "/?/x", "-/?"}, 0, {"-?x", "?", "/?/x", "-/?"}},
  };
  for (const Case& c : cases) {
    // SpellHelpAsHelp edits in place, so it gets a copy and the const case stays whole for the
    // message.
    std::vector<std::string> arguments = c.arguments;
    host::SpellHelpAsHelp(&arguments, c.from);
    EXPECT_EQ(arguments, c.spelled) << Shown(c.arguments) << " from " << c.from;
  }
}

struct ParseCase {
  std::vector<std::string> arguments;
  bool help;                // CLI11 calls for help
  std::string refusal;      // RefusalText of what CLI11 refused; empty: taken
  std::string archive;      // when taken
};

// A parser as both programs set one up, with one option, one switch and a required operand.
TEST(CommandLineParserTest, PathsAreOperandsHelpIsAskedByItsNamesAndRefusalsReadAsMessages) {
  const ParseCase cases[] = {
      {{"/data/a.psarc"}, false, "", "/data/a.psarc"},
      {{"--level", "3", "/level"}, false, "", "/level"},
      {{"-h"}, true, "", ""},
      {{"a.psarc", "--help"}, true, "", ""},
      {{"--", "-h"}, false, "", "-h"},
      {{}, false, "ARCHIVE is required", ""},
      {{"-x", "a.psarc"}, false, "the following argument was not expected: -x", ""},
      {{"a.psarc", "b.psarc"}, false, "the following argument was not expected: b.psarc", ""},
      {{"a.psarc", "--level"}, false, "--level: 1 required TEXT missing", ""},
  };
  for (const ParseCase& c : cases) {
    CLI::App parser("", "program");
    host::SetUpParser(parser, "-h,--help", "print this help");
    std::string level;
    std::string archive;
    bool raw = false;
    parser.add_option("--level", level);
    parser.add_flag("--raw", raw);
    parser.add_option("ARCHIVE", archive)->required();
    bool help = false;
    std::string refusal;
    try {
      host::ParseArguments(parser, c.arguments);
    } catch (const CLI::CallForHelp&) {
      // CallForHelp is itself derived from ParseError, so its handler has to come first; otherwise
      // a request for help would be recorded as a refusal.
      help = true;
    } catch (const CLI::ParseError& error) {
      refusal = host::RefusalText(error);
    }
    EXPECT_EQ(help, c.help) << Shown(c.arguments);
    EXPECT_EQ(refusal, c.refusal) << Shown(c.arguments);
    if (!c.help && c.refusal.empty()) {
      EXPECT_EQ(archive, c.archive) << Shown(c.arguments);
    }
  }
}

}  // namespace
