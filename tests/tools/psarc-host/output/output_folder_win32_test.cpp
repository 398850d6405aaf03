// The output folder's answers where Windows decides: 8.3 short names, read-only files.

#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "tests/tools/psarc-host/commands/extract_fixture.h"
#include "tools/psarc-host/console/exit_status.h"
#include "tools/psarc-host/system/native_path.h"
#include "tools/psarc-host/system/wide_text_win32.h"

namespace {

using archive_builder::Bytes;
using archive_builder::NamedFile;
using testing_support::ContentsOfFolder;
using testing_support::ReadOutput;
using testing_support::TempFolder;
using host::Utf8;
using host::Wide;

namespace fs = std::filesystem;

// The 8.3 short name the file system gives `long_name` in a fresh folder, asked of it rather than
// guessed; empty where it makes none.
std::string ShortNameOf(const std::string& long_name) {
  TempFolder probe;
  const std::string path = host::NativePath(probe.Path(), long_name);
  std::ofstream(fs::u8path(path)) << "probe";
  wchar_t short_path[MAX_PATH * 4] = {};
  const DWORD length = GetShortPathNameW(Wide(path).c_str(), short_path, MAX_PATH * 4);
  if (length == 0 || length >= MAX_PATH * 4) return {};
  const std::string found = Utf8(short_path, length);
  const std::string name = found.substr(found.find_last_of('\\') + 1);
  return name == long_name ? std::string() : name;
}

class OutputFolderWindowsTest : public testing_support::ExtractFixture {};

// Windows opens a file by its short name too: an entry named like another's short name once
// replaced it.
TEST_F(OutputFolderWindowsTest, EntryNamedLikeAnothersShortNameNeverReplacesIt) {
  const std::string long_name = "LongFileName.text";
  const std::string short_name = ShortNameOf(long_name);
  if (short_name.empty()) GTEST_SKIP() << "this file system makes no short names";
  const std::vector<NamedFile> files = {{"d/" + long_name, archive_builder::PatternBytes(300, 1)},
                                        {"d/" + short_name, archive_builder::PatternBytes(400, 2)}};
  TempFolder out;
  ASSERT_EQ(Extract(ArchiveOf(files), out.Path(), 1), host::kExitSuccess);
  EXPECT_EQ(ReadOutput(out.Path(), files[0].name), files[0].contents);
  EXPECT_EQ(ContentsOfFolder(out.Path(), "d"),
            (std::multiset<Bytes>{files[0].contents, files[1].contents}));
}

// A file from before the run that the system will not let go of is a failure, exit 1, and the
// file keeps its bytes.
TEST_F(OutputFolderWindowsTest, FileThatCannotBeReplacedGivesExitOne) {
  TempFolder out;
  const std::string path = host::NativePath(out.Path(), "held.txt");
  std::ofstream(fs::u8path(path)) << "old";
  // Held open without sharing: nothing may replace or delete it meanwhile.
  HANDLE held = CreateFileW(Wide(path).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  const std::vector<NamedFile> files = {{"held.txt", archive_builder::PatternBytes(300, 1)},
                                        {"free.txt", archive_builder::PatternBytes(200, 2)}};
  testing::internal::CaptureStderr();
  const int status = Extract(ArchiveOf(files), out.Path());
  const std::string messages = testing::internal::GetCapturedStderr();
  CloseHandle(held);
  EXPECT_EQ(status, host::kExitUsageOrIo);
  EXPECT_EQ(ReadOutput(out.Path(), "held.txt"), (Bytes{'o', 'l', 'd'}));
  EXPECT_EQ(ReadOutput(out.Path(), "free.txt"), files[1].contents);
  EXPECT_NE(messages.find("cannot replace \"held.txt\""), std::string::npos) << messages;
}

}  // namespace
