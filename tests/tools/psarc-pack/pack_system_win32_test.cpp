// psarc-pack's temporary archive as Windows holds it while it is written.

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "tests/support/temp_folder.h"
#include "tests/tools/psarc-pack/pack_fixture.h"
#include "tools/common/system/wide_text_win32.h"
#include "tools/psarc-pack/pack_system.h"

namespace {

// What the system answers another program that opens `path` for `access`, sharing everything:
// ERROR_SUCCESS when it may, else its code. Wine keeps the share modes of Windows programs'
// handles as Windows does.
DWORD OpenedElsewhere(const std::string& path, DWORD access) {
  HANDLE opened = CreateFileW(host::Wide(path).c_str(), access,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (opened == INVALID_HANDLE_VALUE) return GetLastError();
  CloseHandle(opened);
  return ERROR_SUCCESS;
}

// Made without delete sharing: a program that could open it to delete it could rename it away
// mid-run, and another pack would sweep it as a killed run's leftover. Once closed it is one.
TEST(PackSystemWindowsTest, NoOtherProgramMayDeleteOrRenameTheTemporaryArchiveItHolds) {
  const testing_support::TempFolder folder;
  const std::string path = archive_builder::SystemPath(
      (folder.FsPath() / "a.psarc.partial-1-0123456789abcdef").u8string());
  archive_builder::TemporaryArchive archive;
  std::string reason;
  ASSERT_TRUE(archive.Create(path, &reason)) << reason;
  EXPECT_EQ(OpenedElsewhere(path, FILE_READ_DATA), static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_EQ(OpenedElsewhere(path, DELETE), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  EXPECT_FALSE(archive_builder::RemoveIfAbandoned(path));
  ASSERT_TRUE(archive.Close(&reason)) << reason;
  EXPECT_TRUE(archive_builder::RemoveIfAbandoned(path));
}

}  // namespace
