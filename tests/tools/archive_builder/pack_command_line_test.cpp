/*
 * Runs ParsePackCommandLine over a table of argument lists and checks either the request it fills
 * in or that it gives a reason for refusing.
 */
#include "tools/archive_builder/pack_command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct CommandLineCase {
  std::vector<std::string> args;
  bool accepted;
  int level;     // when accepted
  bool raw;
  bool force;
};

// --level 12 once reached zlib and aborted, and --level abc was taken as 0.
TEST(PackCommandLineTest, LevelIsADigitAndOtherMistakesAreUsageErrors) {
  // In refused rows the last three values are placeholders that nothing reads. Accepted rows also
  // show that options may stand before or after the two paths.
  const CommandLineCase cases[] = {
      {{"a.psarc", "dir"}, true, 6, false, false},
      {{"--level", "0", "a.psarc", "dir"}, true, 0, false, false},
      {{"--level", "9", "--force", "a.psarc", "dir"}, true, 9, false, true},
      {{"a.psarc", "dir", "--raw"}, true, 6, true, false},
      {{"--level", "12", "a.psarc", "dir"}, false, 0, false, false},
      {{"--level", "abc", "a.psarc", "dir"}, false, 0, false, false},
      {{"--level", "-1", "a.psarc", "dir"}, false, 0, false, false},
      {{"--level", "5x", "a.psarc", "dir"}, false, 0, false, false},
      {{"--level", "", "a.psarc", "dir"}, false, 0, false, false},
      {{"a.psarc", "dir", "--level"}, false, 0, false, false},
      {{"--fast", "a.psarc", "dir"}, false, 0, false, false},
      {{"a.psarc"}, false, 0, false, false},
  };
  for (const CommandLineCase& item : cases) {
    std::string shown;
    // Brackets keep an empty argument visible in a failure message, as [].
    for (const std::string& arg : item.args) shown += "[" + arg + "]";
    // A new request for each case keeps options of an earlier row from carrying over, and makes
    // the level 6 of rows without --level the default.
    archive_builder::PackRequest request;
    std::string problem;
    const bool accepted = archive_builder::ParsePackCommandLine(item.args, &request, &problem);
    ASSERT_EQ(accepted, item.accepted) << shown << ": " << problem;
    if (!accepted) {
      EXPECT_FALSE(problem.empty()) << shown;
      continue;
    }
    EXPECT_EQ(request.level, item.level) << shown;
    EXPECT_EQ(request.storage == archive_builder::Storage::kRaw, item.raw) << shown;
    EXPECT_EQ(request.force, item.force) << shown;
    EXPECT_EQ(request.archive, "a.psarc");
    EXPECT_EQ(request.inputs, std::vector<std::string>{"dir"});
  }
}

}  // namespace
