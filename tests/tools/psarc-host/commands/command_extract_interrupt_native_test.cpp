// SIGINT while a large entry is decoded in spans, from a module that raises it during the
// entry's second span: the run stops between spans (extract removes the file under way) and
// exits 130.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "psarc/format.h"
#include "tests/support/read_back.h"
#include "tests/support/stdout_to_file.h"
#include "tests/support/temp_file.h"
#include "tests/tools/psarc-host/commands/extract_fixture.h"
#include "tools/archive_builder/archive_builder.h"
#include "tools/common/console/exit_status.h"
#include "tools/psarc-host/commands/commands.h"

namespace {

constexpr std::uint32_t kBlock = psarc::kAcceptedBlockSize;

using archive_builder::Bytes;

TEST(ExtractInterruptTest, InterruptBetweenSpansLeavesNothingAndExits130) {
  PluginModule interrupting;
  std::string error;
  ASSERT_TRUE(interrupting.Load(testing_support::ModuleBeside("psarc_interrupting.so"), &error))
      << error;
  const std::string archive = testing_support::WriteTempFile(
      archive_builder::BuildNamedArchive({{"stop.bin", archive_builder::PatternBytes(20 * kBlock, 1)}})
          .bytes);
  testing_support::TempFolder out;
  host::ExtractOptions options;
  options.archive = archive;
  options.folder = out.Path();
  options.quiet = true;
  options.span_bytes = 4 * kBlock;
  ::testing::internal::CaptureStderr();
  const int status = host::RunExtract(interrupting, options);
  const std::string messages = ::testing::internal::GetCapturedStderr();
  std::filesystem::remove(archive);
  EXPECT_EQ(status, host::kExitInterrupted);
  EXPECT_NE(messages.find("interrupted; the files under way were removed"), std::string::npos)
      << messages;
  EXPECT_TRUE(std::filesystem::is_empty(out.Path()));
}

// test stops between spans as extract does, rather than decode the rest of the entry first: the
// entry is left unfinished, so -v never calls it OK.
TEST(ExtractInterruptTest, InterruptInTestStopsBetweenSpansAndNeverCallsTheEntryOk) {
  PluginModule interrupting;
  std::string error;
  ASSERT_TRUE(interrupting.Load(testing_support::ModuleBeside("psarc_interrupting.so"), &error))
      << error;
  const std::string archive = testing_support::WriteTempFile(
      archive_builder::BuildNamedArchive(
          {{"stop-test.bin", archive_builder::PatternBytes(20 * kBlock, 2)}})
          .bytes);
  host::ExtractOptions options;
  options.mode = host::ExtractMode::kTest;
  options.archive = archive;
  options.quiet = true;
  options.verbose = true;
  options.span_bytes = 4 * kBlock;
  const std::string listed = testing_support::WriteTempFile({});
  int status = -1;
  {
    testing_support::StdoutToFile to_file(listed);
    status = host::RunExtract(interrupting, options);
  }
  const std::string told = testing_support::TextOf(testing_support::ReadBack(listed));
  std::filesystem::remove(listed);
  std::filesystem::remove(archive);
  EXPECT_EQ(status, host::kExitInterrupted);
  EXPECT_EQ(told, "");
}

// The folders the interrupted run made are removed once they are left empty, DIR and the
// folders above it that were missing too; a folder that was there before stays.
TEST(ExtractInterruptTest, InterruptedRunRemovesTheFoldersItMadeAndLeftEmpty) {
  PluginModule interrupting;
  std::string error;
  ASSERT_TRUE(interrupting.Load(testing_support::ModuleBeside("psarc_interrupting.so"), &error))
      << error;
  testing_support::TempFolder out;
  const std::filesystem::path before = out.FsPath() / "before";
  std::filesystem::create_directories(before / "stop-before");
  const struct {
    std::filesystem::path folder;
    std::string name;  // the interrupting module stops each name's second span once
  } runs[] = {{out.FsPath() / "made" / "deep" / "er", "stop-made/b/c/big.bin"},
              {before, "stop-before/b/c/big.bin"}};
  for (const auto& run : runs) {
    const std::string archive = testing_support::WriteTempFile(
        archive_builder::BuildNamedArchive({{run.name, archive_builder::PatternBytes(20 * kBlock, 1)}})
            .bytes);
    host::ExtractOptions options;
    options.archive = archive;
    options.folder = run.folder.u8string();
    options.quiet = true;
    options.span_bytes = 4 * kBlock;
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(host::RunExtract(interrupting, options), host::kExitInterrupted) << run.name;
    ::testing::internal::GetCapturedStderr();
    std::filesystem::remove(archive);
  }
  EXPECT_FALSE(std::filesystem::exists(out.FsPath() / "made"));
  EXPECT_TRUE(std::filesystem::is_directory(before / "stop-before"));
  EXPECT_TRUE(std::filesystem::is_empty(before / "stop-before"));
}

}  // namespace
