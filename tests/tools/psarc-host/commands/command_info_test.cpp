// info ARCHIVE: the facts of the archive's header, its flags by name, and its sizes.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/temp_file.h"
#include "tests/tools/psarc-host/commands/extract_fixture.h"
#include "tools/archive_builder/archive_builder.h"
#include "tools/common/archive/plugin_module.h"
#include "tools/common/console/exit_status.h"
#include "tools/psarc-host/commands/commands.h"

namespace {

// Runs host::RunArchiveInfo on archives built in memory and compares what it prints and returns.
// Info writes the archive to a temporary file, keeps the path in archives_ and captures both
// output streams around the call. One test compares the text after the first line whole, the other
// checks which facts remain when the table of contents is encrypted.
class InfoCommandTest : public testing_support::ExtractFixture {
 protected:
  std::string Info(const archive_builder::BuiltArchive& built, int* status) {
    archives_.push_back(testing_support::WriteTempFile(built.bytes));
    const std::string& archive = archives_.back();
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    *status = host::RunArchiveInfo(plugin_, archive);
    ::testing::internal::GetCapturedStderr();
    // With no newline in the output, find gives npos, npos + 1 wraps to 0, and the output comes
    // back whole.
    const std::string facts = ::testing::internal::GetCapturedStdout();
    // The first line names the archive's temporary path.
    return facts.substr(facts.find('\n') + 1);
  }
};

TEST_F(InfoCommandTest, GivesTheHeadersFactsFlagsAndSizes) {
  archive_builder::ArchiveOptions options;
  // 3 sets bits 1 and 2, expected below as ignore case and absolute names; bit 4, the encrypted
  // table of contents, stays clear.
  options.archive_flags = 3;
  // The upper 16 bits hold 1 and the lower 16 hold 4, printed as 1.4.
  options.format_version = 0x00010004;
  const archive_builder::BuiltArchive built = archive_builder::BuildNamedArchive(
      {{"a.txt", archive_builder::PatternBytes(1000, 1)}, {"b.bin", archive_builder::NoiseBytes(300, 2)}}, 9,
      options);
  // Entry 0 is the names block, which info counts too: three entries for two files.
  const std::uint64_t stored =
      built.entries[0].stored_size + built.entries[1].stored_size + built.entries[2].stored_size;
  const std::uint64_t size = built.entries[0].size + 1300;
  char share[40];
  std::snprintf(share, sizeof share, "%.1f %%", 100.0 * static_cast<double>(stored) / size);
  int status = 0;
  // Each entry fits in one block of 65536 bytes, so the table has three sizes of two bytes and
  // toc_length is 32 + 90 + 6 = 128.
  EXPECT_EQ(Info(built, &status),
            "file size: " + std::to_string(built.bytes.size()) + " bytes\n"
            "format version: 1.4\n"
            "compression: zlib\n"
            "block size: 65536\n"
            // toc_length counts the header, the entries and the block-size table.
            "table of contents: 3 entries of 30 bytes, toc_length " +
            std::to_string(32 + 3 * 30 + 2 * 3) + "\n"
            "archive flags: 3\n"
            "  ignore case: yes\n"
            "  absolute names: yes\n"
            "  encrypted table of contents: no\n"
            "entries: 3\n"
            "size: " + std::to_string(size) + " bytes\n"
            "stored size: " + std::to_string(stored) + " bytes (" + share + " of the size)\n");
  EXPECT_EQ(status, host::kExitSuccess);
}

// The header still says what it is when the plug-in cannot list the archive.
TEST_F(InfoCommandTest, EncryptedArchiveShowsItsHeaderAndFails) {
  archive_builder::ArchiveOptions options;
  options.archive_flags = 4;
  int status = 0;
  const std::string facts =
      Info(archive_builder::BuildNamedArchive({{"a.txt", archive_builder::PatternBytes(10, 1)}}, 9, options),
           &status);
  EXPECT_NE(facts.find("  encrypted table of contents: yes\n"), std::string::npos) << facts;
  // The colon matters: the header's own line may say "entries of 30 bytes".
  EXPECT_EQ(facts.find("entries:"), std::string::npos) << facts;
  EXPECT_EQ(status, host::kExitCannotRead);
}

}  // namespace
