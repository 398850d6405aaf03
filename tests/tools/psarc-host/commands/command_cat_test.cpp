// cat ARCHIVE ENTRY: one entry's bytes on standard output; a name that several entries share
// writes the first and says how to reach the others.

#include <gtest/gtest.h>

#include <string>

#include "tests/tools/psarc-host/commands/extract_fixture.h"
#include "tools/archive_builder/archive_builder.h"
#include "tools/common/console/exit_status.h"
#include "tools/psarc-host/commands/commands.h"

namespace {

using testing_support::NamedFile;

class CatCommandTest : public testing_support::ExtractFixture {
 protected:
  struct Told {
    int status;
    std::string out;
    std::string err;
  };

  Told Cat(const std::string& archive, const std::string& entry) {
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    const int status = host::RunCat(plugin_, archive, entry);
    const std::string err = ::testing::internal::GetCapturedStderr();
    return {status, ::testing::internal::GetCapturedStdout(), err};
  }

  static archive_builder::Bytes Text(const std::string& text) {
    return archive_builder::Bytes(text.begin(), text.end());
  }
};

TEST_F(CatCommandTest, SharedNameWritesTheFirstAndNamesTheOthers) {
  const std::string archive = ArchiveOf({{"a.txt", Text("one")},
                                         {"b.txt", Text("other")},
                                         {"a.txt", Text("two")},
                                         {"a.txt", Text("three")}});
  struct Case {
    std::string entry;
    std::string out;
    std::string err;  // after "psarc-host: ARCHIVE: "; empty: nothing told
  };
  const Case cases[] = {
      {"a.txt", "one", "\"a.txt\" names more than one entry: wrote the first, #1; give #3, #4 for the others\n"},
      {"./a.txt", "one", "\"./a.txt\" names more than one entry: wrote the first, #1; give #3, #4 for the others\n"},
      {"#3", "two", ""},
      {"#4", "three", ""},
      {"b.txt", "other", ""},
  };
  for (const Case& c : cases) {
    const Told told = Cat(archive, c.entry);
    EXPECT_EQ(told.status, host::kExitSuccess) << c.entry;
    EXPECT_EQ(told.out, c.out) << c.entry;
    EXPECT_EQ(told.err, c.err.empty() ? "" : "psarc-host: " + archive + ": " + c.err) << c.entry;
  }
}

}  // namespace
