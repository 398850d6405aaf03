// psarc-host's list command over the real plug-in module: the table with its totals, sizes for
// people, and patterns that show what extract would write.

#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "tests/support/temp_file.h"
#include "tests/tools/psarc-host/commands/extract_fixture.h"
#include "tools/archive_builder/archive_builder.h"
#include "tools/common/archive/plugin_module.h"
#include "tools/common/console/exit_status.h"
#include "tools/psarc-host/commands/commands.h"

namespace {

using archive_builder::NamedFile;
using testing_support::Lines;

// Checks host::RunList against an archive of three small files that SetUp builds and writes anew
// for each test. List fills the options, captures the standard output and hands back the text,
// which the tests split into lines and compare with sizes taken from built_ or with fixed columns.
// ListDryRunTest adds a run of host::RunExtract with the same patterns and requires the listed
// names to equal the files written.
class ListCommandTest : public testing_support::ExtractFixture {
 protected:
  void SetUp() override {
    // This override replaces the base set-up, so the base's must be called here.
    ExtractFixture::SetUp();
    built_ = archive_builder::BuildNamedArchive(files_);
    archives_.push_back(testing_support::WriteTempFile(built_.bytes));
    archive_ = archives_.back();
  }

  // The listing on standard output; the exit status in `status`.
  std::string List(host::ListFormat format, std::vector<std::string> patterns = {},
                   bool human = false, int* status = nullptr) {
    host::ListOptions options;
    options.archive = archive_;
    options.format = format;
    options.patterns = std::move(patterns);
    options.human_sizes = human;
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    const int result = host::RunList(plugin_, options);
    ::testing::internal::GetCapturedStderr();
    // A test that leaves out status doesn't check the exit status here.
    if (status != nullptr) *status = result;
    return ::testing::internal::GetCapturedStdout();
  }

  // The names block takes index 0, so these are entries 1, 2 and 3 in this order. 1536 bytes is
  // 1.5 * 1024, which gives the human-readable test an exact 1.5K.
  const std::vector<NamedFile> files_ = {{"d/a.txt", archive_builder::PatternBytes(1536, 1)},
                                         {"d/e/b.txt", archive_builder::PatternBytes(300, 2)},
                                         {"c.bin", archive_builder::NoiseBytes(100, 3)}};
  archive_builder::BuiltArchive built_;
  std::string archive_;
};

// The totals count what extract writes: the names block, entry 0, is no file of the archive.
TEST_F(ListCommandTest, TableEndsWithTheTotalsOfWhatExtractWrites) {
  // The size comes to 1536 + 300 + 100 = 1936; the stored sizes depend on compression, so they are
  // read from the built archive.
  std::uint64_t size = 0;
  std::uint64_t stored = 0;
  for (std::size_t i = 1; i < built_.entries.size(); ++i) {
    size += built_.entries[i].size;
    stored += built_.entries[i].stored_size;
  }
  char ratio[32];
  std::snprintf(ratio, sizeof ratio, "%.1f", 100.0 * static_cast<double>(stored) / size);
  char expected[200];
  std::snprintf(expected, sizeof expected,
                " total  %12" PRIu64 "  %12" PRIu64 "  3 entries, stored in %s %% of their size",
                size, stored, ratio);
  const std::vector<std::string> lines = Lines(List(host::ListFormat::kTable));
  // A heading, three entries and the totals.
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines.back(), expected);
  for (const std::string& line : lines) EXPECT_EQ(line.find("NamesBlock.bin"), std::string::npos);
}

// Named, as extract takes it, the names block is listed in the table too.
TEST_F(ListCommandTest, TableListsTheNamesBlockWhenItIsNamed) {
  // The names block can be asked for by index or by name, and both must give the same table.
  for (const char* named : {"#0", "NamesBlock.bin"}) {
    const std::vector<std::string> lines = Lines(List(host::ListFormat::kTable, {named}));
    ASSERT_EQ(lines.size(), 3u) << named;
    // The index is right-aligned in six columns, so entry 0 has five spaces before it.
    EXPECT_EQ(lines[1].substr(0, 6), "     0") << named;
    EXPECT_NE(lines[2].find("  1 entry"), std::string::npos) << named;
  }
}

TEST_F(ListCommandTest, HumanReadableSizesInTheTable) {
  // A pattern without a folder still finds d/a.txt.
  const std::vector<std::string> lines = Lines(List(host::ListFormat::kTable, {"a.txt"}, true));
  ASSERT_EQ(lines.size(), 3u);
  // 22 characters are the index column of 6, two spaces, the size column of 12 and two more
  // spaces. With one entry selected, the total below repeats its size.
  EXPECT_EQ(lines[1].substr(0, 22), "     1          1.5K  ");
  EXPECT_EQ(lines[2].substr(0, 22), " total          1.5K  ");
}

TEST_F(ListCommandTest, TsvAndJsonCarryNoTotals) {
  // Three files and the names block, with no heading line.
  EXPECT_EQ(Lines(List(host::ListFormat::kTsv)).size(), 4u);
  EXPECT_EQ(List(host::ListFormat::kJson).find("total"), std::string::npos);
}

TEST_F(ListCommandTest, PatternThatSelectsNothingFailsTheListing) {
  int status = 0;
  // *.txt matches two entries and *.xml none: the matches are still printed, but the one empty
  // pattern is enough to fail the command.
  const std::vector<std::string> lines =
      Lines(List(host::ListFormat::kTsv, {"*.txt", "*.xml"}, false, &status));
  EXPECT_EQ(status, host::kExitUsageOrIo);
  EXPECT_EQ(lines.size(), 2u);
}

// The files that extract writes into `folder`, as paths with '/'.
std::set<std::string> FilesUnder(const std::string& folder) {
  std::set<std::string> files;
  for (const auto& item : std::filesystem::recursive_directory_iterator(folder)) {
    // Folders made on the way to a file are no entries of the listing.
    if (!item.is_regular_file()) continue;
    // generic_string turns the separators of Windows into '/', as the listing writes names.
    files.insert(std::filesystem::relative(item.path(), folder).generic_string());
  }
  return files;
}

// The second base supplies GetParam, the list of patterns for one run.
class ListDryRunTest : public ListCommandTest,
                       public ::testing::WithParamInterface<std::vector<std::string>> {};

TEST_P(ListDryRunTest, ListsWhatExtractWrites) {
  std::set<std::string> listed;
  for (const std::string& line : Lines(List(host::ListFormat::kTsv, GetParam()))) {
    // The name is the last field of a TSV line, after the last tab.
    listed.insert(line.substr(line.rfind('\t') + 1));
  }
  const std::string folder = archive_ + ".out";
  host::ExtractOptions options;
  options.archive = archive_;
  options.folder = folder;
  options.patterns = GetParam();
  options.quiet = true;
  ASSERT_EQ(host::RunExtract(plugin_, options), host::kExitSuccess);
  // Comparing sets ignores order and fails both for a file that was not listed and for a listed
  // name that was not written.
  EXPECT_EQ(FilesUnder(folder), listed);
  std::filesystem::remove_all(folder);
}

// The cases cover names, folders, everything and indices, where #3 is c.bin. No expected names are
// given: a pattern passes when list and extract agree on it.
INSTANTIATE_TEST_SUITE_P(Patterns, ListDryRunTest,
                         ::testing::Values(std::vector<std::string>{"*.txt"},
                                           std::vector<std::string>{"d/*"},
                                           std::vector<std::string>{"**"},
                                           std::vector<std::string>{"#0", "#3"},
                                           std::vector<std::string>{"NamesBlock.bin", "b.txt"}));

// --tsv and --json give the listing whole, as scripts count its indices.
TEST_F(ListCommandTest, WithoutPatternsTsvListsTheNamesBlock) {
  const std::vector<std::string> lines = Lines(List(host::ListFormat::kTsv));
  // Stops the test before lines[0] is read from an empty listing.
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0].substr(lines[0].rfind('\t') + 1), "NamesBlock.bin");
}

}  // namespace
