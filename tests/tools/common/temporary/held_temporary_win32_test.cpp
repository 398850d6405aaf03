// psarc-pack's temporary archive as Windows holds it while it is written.

#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "tests/support/temp_folder.h"
#include "tools/common/system/native_path.h"
#include "tools/common/system/wide_text_win32.h"
#include "tools/common/temporary/held_temporary.h"
#include "tools/psarc-pack/archive_output.h"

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
TEST(HeldTemporaryWindowsTest, NoOtherProgramMayDeleteOrRenameTheTemporaryArchiveItHolds) {
  const testing_support::TempFolder folder;
  const host::TemporaryForm form = archive_builder::TemporaryFormOf("a.psarc");
  const std::string name = form.RunName(1, 0xfedcba9876543210ull);
  const std::string path = host::NativePath(folder.Path(), name);
  host::SystemCode error = 0;
  const std::unique_ptr<host::OutputDirectory> held =
      host::OutputDirectory::OpenExisting(folder.Path(), &error);
  ASSERT_NE(held, nullptr) << error;
  host::TemporaryFile archive;
  ASSERT_TRUE(archive.Create(*held, name, host::Naming::kNamed, &error)) << error;
  EXPECT_EQ(OpenedElsewhere(path, FILE_READ_DATA), static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_EQ(OpenedElsewhere(path, DELETE), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  held->RemoveLeftovers(form);
  EXPECT_NE(GetFileAttributesW(host::Wide(path).c_str()), INVALID_FILE_ATTRIBUTES);
  ASSERT_TRUE(archive.Close(&error)) << error;
  held->RemoveLeftovers(form);
  EXPECT_EQ(GetFileAttributesW(host::Wide(path).c_str()), INVALID_FILE_ATTRIBUTES);
}

}  // namespace
