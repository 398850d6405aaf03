// What extract and test tell: one summary line at the end, nothing but errors with -q, each file
// named on standard output with -v.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "tests/support/temp_file.h"
#include "tests/tools/psarc-host/commands/extract_fixture.h"
#include "tools/archive_builder/archive_builder.h"
#include "tools/common/console/exit_status.h"
#include "tools/psarc-host/commands/commands.h"

namespace {

using archive_builder::NamedFile;
using testing_support::Lines;
using testing_support::TempFolder;

struct Told {
  int status;
  std::vector<std::string> out;  // standard output, line by line
  std::vector<std::string> err;  // standard error, line by line
};

class ExtractSummaryTest : public testing_support::ExtractFixture {
 protected:
  Told Run(const host::ExtractOptions& options) {
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    const int status = host::RunExtract(plugin_, options);
    const std::string err = ::testing::internal::GetCapturedStderr();
    const std::string out = ::testing::internal::GetCapturedStdout();
    return {status, Lines(out), Lines(err)};
  }

  host::ExtractOptions Options(const std::string& archive, const std::string& folder) {
    host::ExtractOptions options;
    options.archive = archive;
    options.folder = folder;
    return options;
  }

  host::ExtractOptions TestOptions(const std::string& archive) {
    host::ExtractOptions options;
    options.mode = host::ExtractMode::kTest;
    options.archive = archive;
    return options;
  }

  const std::vector<NamedFile> files_ = {{"d/a.txt", archive_builder::PatternBytes(1000, 1)},
                                         {"d/e/b.txt", archive_builder::PatternBytes(70000, 2)},
                                         {"c.bin", archive_builder::NoiseBytes(300, 3)}};
};

// "psarc-host: ARCHIVE: " and the summary's words, whatever the time it took.
void ExpectSummary(const std::string& line, const std::string& archive, const std::string& words,
                   const std::string& tail = "") {
  const std::string prefix = "psarc-host: " + archive + ": " + words + ", ";
  ASSERT_EQ(line.compare(0, prefix.size(), prefix), 0) << line;
  EXPECT_TRUE(std::regex_match(line.substr(prefix.size()), std::regex("[0-9]+\\.[0-9]{2} s" + tail)))
      << line;
}

TEST_F(ExtractSummaryTest, ExtractEndsWithOneSummaryLine) {
  const std::string archive = ArchiveOf(files_);
  TempFolder out;
  const Told told = Run(Options(archive, out.Path()));
  EXPECT_EQ(told.status, host::kExitSuccess);
  EXPECT_TRUE(told.out.empty());
  ASSERT_EQ(told.err.size(), 1u);
  ExpectSummary(told.err[0], archive, "3 files written, 71300 bytes, 0 renamed, 0 replaced, 0 unchanged, 0 skipped, 0 failed");
}

TEST_F(ExtractSummaryTest, TestSaysOkWhenEveryEntryDecodes) {
  const std::string archive = ArchiveOf(files_);
  const Told told = Run(TestOptions(archive));
  EXPECT_EQ(told.status, host::kExitSuccess);
  ASSERT_EQ(told.err.size(), 1u);
  ExpectSummary(told.err[0], archive, "3 entries tested, 71300 bytes, 0 failed", ": OK");
}

// Guards against a test whose pattern selects nothing ending "0 failed, ...: OK" with status 1:
// its verdict is FAILED, as a test with an entry that fails ends.
TEST_F(ExtractSummaryTest, TestSaysFailedWhenAPatternSelectsNothing) {
  const std::string archive = ArchiveOf(files_);
  host::ExtractOptions options = TestOptions(archive);
  options.patterns = {"*.txt", "nothing*"};
  const Told told = Run(options);
  EXPECT_EQ(told.status, host::kExitUsageOrIo);
  ASSERT_EQ(told.err.size(), 2u);
  ExpectSummary(told.err[1], archive, "2 entries tested, 71000 bytes, 0 failed", ": FAILED");
}

TEST_F(ExtractSummaryTest, VerboseNamesEachFileOnStandardOutput) {
  const std::string archive = ArchiveOf(files_);
  TempFolder out;
  host::ExtractOptions options = Options(archive, out.Path());
  options.verbose = true;
  const Told extracted = Run(options);
  EXPECT_EQ(std::set<std::string>(extracted.out.begin(), extracted.out.end()),
            (std::set<std::string>{"d/a.txt", "d/e/b.txt", "c.bin"}));
  EXPECT_EQ(extracted.err.size(), 1u);
  options.mode = host::ExtractMode::kTest;
  const Told tested = Run(options);
  EXPECT_EQ(std::set<std::string>(tested.out.begin(), tested.out.end()),
            (std::set<std::string>{"d/a.txt: OK", "d/e/b.txt: OK", "c.bin: OK"}));
}

// Renamed, skipped and failed entries are counted; with -q only the failure is told.
TEST_F(ExtractSummaryTest, CountsEveryOutcomeAndQuietTellsOnlyErrors) {
  archive_builder::BuiltArchive built = archive_builder::BuildNamedArchive(
      {{"x/y.txt", archive_builder::PatternBytes(300, 1)},   // written
       {"x", archive_builder::PatternBytes(400, 2)},         // beside the folder x: renamed
       {"kept.txt", archive_builder::PatternBytes(500, 3)},  // there before: skipped
       {"bad.txt", archive_builder::PatternBytes(5000, 4)}}); // damaged: failed
  built.bytes[built.entries[4].data_offset + 20] ^= 0x55;
  archives_.push_back(testing_support::WriteTempFile(built.bytes));
  const std::string& archive = archives_.back();
  for (const bool quiet : {false, true}) {
    TempFolder out;
    std::ofstream(std::filesystem::u8path(out.Path()) / "kept.txt") << "old";
    host::ExtractOptions options = Options(archive, out.Path());
    options.earlier_files = host::EarlierFiles::kKeep;
    options.quiet = quiet;
    const Told told = Run(options);
    EXPECT_EQ(told.status, host::kExitCannotRead);
    EXPECT_TRUE(told.out.empty());
    const std::string failure = "psarc-host: " + archive + ": entry #4 \"bad.txt\": ";
    std::size_t failures = 0;
    for (const std::string& line : told.err) failures += line.compare(0, failure.size(), failure) == 0;
    EXPECT_EQ(failures, 1u);
    if (quiet) {
      EXPECT_EQ(told.err.size(), 1u);
    } else {
      // The rename, the failure and the summary: a file kept with --skip-existing is counted,
      // not told.
      ASSERT_EQ(told.err.size(), 3u);
      ExpectSummary(told.err.back(), archive,
                    "2 files written, 700 bytes, 1 renamed, 0 replaced, 0 unchanged, 1 skipped, 1 failed");
    }
  }
}

}  // namespace
