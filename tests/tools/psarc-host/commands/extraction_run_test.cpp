// ExtractionRun driven entry by entry, as the workers drive it, over the real plug-in module.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/tools/psarc-host/commands/extract_fixture.h"
#include "tools/archive_builder/archive_builder.h"
#include "tools/common/archive/archive.h"
#include "tools/common/console/exit_status.h"
#include "tools/common/output/output_plan.h"
#include "tools/common/run/stop_request.h"
#include "tools/psarc-host/commands/extraction_run.h"
#include "tools/psarc-host/output/output_folder.h"

namespace {

using archive_builder::Bytes;
using archive_builder::NamedFile;
using testing_support::ReadBack;
using testing_support::TempFolder;

// Each test sets options_ and the plan first, then RunEntries opens the archive afresh and drives
// one run over it on the test's own thread. Entry 0 is the names block, so files_[i], plan[i] and
// position i all stand for archive entry i + 1: files_[1], d/b.bin, is entry 2.
class ExtractionRunTest : public testing_support::ExtractFixture {
 protected:
  // Runs entries 1 to 3 of `archive` on one worker; `plan` empty for test.
  int RunEntries(const std::string& archive, host::OutputFolder* output,
                 std::vector<host::PlannedPath> plan, host::RunCounts* counts) {
    host::Archive opened(plugin_, archive);
    // -1 equals none of the exit statuses the tests expect, so an archive that does not open fails
    // the caller's comparison.
    if (opened.Open().Failed()) return -1;
    options_.archive = archive;
    host::ExtractionRun run(opened, options_, output, {1, 2, 3}, std::move(plan), 0, 1);
    // Entry takes a position in the list {1, 2, 3}, not an entry number: position 0 is entry 1.
    // The second argument is the one worker.
    for (std::size_t position = 0; position < 3; ++position) run.Entry(position, 0);
    // Finish comes after the last Entry and gives one status for the whole run: a single failed
    // entry decides it even where the other two succeed.
    const int worst = run.Finish();
    *counts = run.Counts();
    return worst;
  }

  // Plans the same entries, in the same order, as RunEntries runs, so that a test can alter
  // plan[2] and know it concerns c.txt.
  std::vector<host::PlannedPath> PlanOf(const std::vector<NamedFile>& files) {
    std::vector<std::string> names;
    for (const NamedFile& file : files) names.push_back(file.name);
    return host::PlanOutputPaths(names, {1, 2, 3}, false);
  }

  // Needs an archive in archives_ already, since back() of an empty vector is undefined: call
  // ArchiveOf, or push the path, first. The checks are EXPECT because gtest's ASSERT macros return
  // without a value and do not compile in a function that returns one.
  std::unique_ptr<host::OutputFolder> OpenOutput(const TempFolder& folder,
                                                 const std::vector<host::PlannedPath>& plan) {
    auto output = std::make_unique<host::OutputFolder>(folder.Path(), archives_.back(),
                                                       host::StopRequest::Flag());
    std::string reason;
    EXPECT_TRUE(output->Open(&reason)) << reason;
    std::vector<std::string> paths;
    for (const host::PlannedPath& planned : plan) paths.push_back(planned.relative);
    // The folders are prepared before any entry runs; of the planned paths, d/b.bin is the one
    // that lies in a subfolder.
    EXPECT_TRUE(output->PrepareFolders(paths).empty());
    return output;
  }

  host::StopRequest stop_;
  // The initialiser can call QuietOptions because that is static and reads no member. Gtest builds
  // a new fixture for each test, so a mode set in one test does not carry over to the next.
  host::ExtractOptions options_ = QuietOptions();
  // The sizes add up to the 71300 bytes the tests expect: 1000 + 70000 + 300. Each file has its
  // own pattern seed, so contents written to the wrong path would not compare equal.
  const std::vector<NamedFile> files_ = {{"a.txt", archive_builder::PatternBytes(1000, 1)},
                                         {"d/b.bin", archive_builder::PatternBytes(70000, 2)},
                                         {"c.txt", archive_builder::PatternBytes(300, 3)}};

 private:
  static host::ExtractOptions QuietOptions() {
    host::ExtractOptions options;
    options.quiet = true;
    return options;
  }
};

TEST_F(ExtractionRunTest, TestModeDecodesEveryEntryAndWritesNothing) {
  const std::string archive = ArchiveOf(files_);
  options_.mode = host::ExtractMode::kTest;
  host::RunCounts counts;
  // Test mode needs neither an output folder nor a plan, hence the null pointer and the empty
  // list.
  EXPECT_EQ(RunEntries(archive, nullptr, {}, &counts), host::kExitSuccess);
  EXPECT_EQ(counts.done, 3u);
  EXPECT_EQ(counts.bytes, 71300u);
  EXPECT_EQ(counts.failed, 0u);
}

// Once a stop is asked for (Ctrl-C, or the run's own at a full disk), a worker takes no other
// entry: those after it are neither decoded nor counted.
TEST_F(ExtractionRunTest, NoEntryIsTakenAfterAStopIsAsked) {
  const std::string archive = ArchiveOf(files_);
  options_.mode = host::ExtractMode::kTest;
  host::Archive opened(plugin_, archive);
  ASSERT_FALSE(opened.Open().Failed());
  host::ExtractionRun run(opened, options_, nullptr, {1, 2, 3}, {}, 0, 1);
  run.Entry(0, 0);
  // The request is made through a static function, not through `run`, which has to notice it by
  // itself before it takes position 1.
  host::StopRequest::AskFromOutside();
  run.Entry(1, 0);
  run.Entry(2, 0);
  // Being stopped is not a failure of an entry: the status stays success, and the counts hold just
  // the 1000 bytes of a.txt.
  EXPECT_EQ(run.Finish(), host::kExitSuccess);
  EXPECT_EQ(run.Counts().done, 1u);
  EXPECT_EQ(run.Counts().bytes, files_[0].contents.size());
  EXPECT_EQ(run.Counts().failed, 0u);
}

TEST_F(ExtractionRunTest, ExtractWritesEachEntryAtItsPlannedPath) {
  const std::string archive = ArchiveOf(files_);
  TempFolder out;
  const std::vector<host::PlannedPath> plan = PlanOf(files_);
  {
    // The inner block destroys the output folder before the files are read back, so the check sees
    // what is left on disk once its destructor has run.
    const auto output = OpenOutput(out, plan);
    host::RunCounts counts;
    EXPECT_EQ(RunEntries(archive, output.get(), plan, &counts), host::kExitSuccess);
    EXPECT_EQ(counts.done, 3u);
    EXPECT_EQ(counts.renamed, 0u);
    EXPECT_EQ(counts.bytes, 71300u);
  }
  for (const NamedFile& file : files_) EXPECT_EQ(ReadBack(out.Path(), file.name), file.contents);
}

TEST_F(ExtractionRunTest, DamagedEntryFailsAloneWithStatusThree) {
  archive_builder::BuiltArchive built = archive_builder::BuildNamedArchive(files_);
  // entries[2] is d/b.bin because entry 0 is the names block. XOR with a value other than zero
  // changes the byte whatever it held.
  built.bytes[built.entries[2].data_offset + 20] ^= 0x55;  // inside d/b.bin's first block
  // Pushed by hand because the bytes were altered after building: TearDown then removes the file,
  // and OpenOutput finds its path at the back.
  archives_.push_back(testing_support::WriteTempFile(built.bytes));
  TempFolder out;
  const std::vector<host::PlannedPath> plan = PlanOf(files_);
  {
    const auto output = OpenOutput(out, plan);
    host::RunCounts counts;
    EXPECT_EQ(RunEntries(archives_.back(), output.get(), plan, &counts), host::kExitCannotRead);
    EXPECT_EQ(counts.done, 2u);
    EXPECT_EQ(counts.failed, 1u);
  }
  // ReadBack answers with the word "missing" where there is no file, so the damaged entry left
  // nothing under its name. c.txt comes after it and is still written whole.
  EXPECT_EQ(ReadBack(out.Path(), "d/b.bin"), (Bytes{'m', 'i', 's', 's', 'i', 'n', 'g'}));
  EXPECT_EQ(ReadBack(out.Path(), "c.txt"), files_[2].contents);
}

TEST_F(ExtractionRunTest, PathThePlanChangedCountsAsRenamed) {
  const std::string archive = ArchiveOf(files_);
  TempFolder out;
  std::vector<host::PlannedPath> plan = PlanOf(files_);
  // The three names do not clash, so the change is made by hand, and before OpenOutput, which
  // prepares folders from these paths.
  plan[2].relative = "c (2).txt";
  plan[2].moved_aside = true;
  {
    const auto output = OpenOutput(out, plan);
    host::RunCounts counts;
    EXPECT_EQ(RunEntries(archive, output.get(), plan, &counts), host::kExitSuccess);
    EXPECT_EQ(counts.done, 3u);
    EXPECT_EQ(counts.renamed, 1u);
  }
  EXPECT_EQ(ReadBack(out.Path(), "c (2).txt"), files_[2].contents);
}

TEST_F(ExtractionRunTest, PathThatWouldLeaveTheFolderFailsWithStatusOneAndWritesNothing) {
  const std::string archive = ArchiveOf(files_);
  TempFolder out;
  std::vector<host::PlannedPath> plan = PlanOf(files_);
  // The path itself is still the harmless a.txt: the flag alone makes the run refuse the entry,
  // while the other two are extracted.
  plan[0].usable = false;
  {
    const auto output = OpenOutput(out, plan);
    host::RunCounts counts;
    EXPECT_EQ(RunEntries(archive, output.get(), plan, &counts), host::kExitUsageOrIo);
    EXPECT_EQ(counts.done, 2u);
    EXPECT_EQ(counts.failed, 1u);
  }
  EXPECT_EQ(ReadBack(out.Path(), "a.txt"), (Bytes{'m', 'i', 's', 's', 'i', 'n', 'g'}));
}

}  // namespace
