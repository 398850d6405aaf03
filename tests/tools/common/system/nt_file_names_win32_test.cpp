// The check that a system name stands directly in a folder's, on which a held folder's and each
// named file's place rest: a name below a folder of the folder, or in a folder whose name only
// begins like it, is not in it; one whose folder is named in other letter case is in it only
// where the file system finds that folder to be the same.

#include "tools/common/system/nt_file_names_win32.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "tests/support/temp_folder.h"
#include "tools/common/system/wide_text_win32.h"

namespace {

struct NamedInCase {
  const char* label;
  const wchar_t* name;
  const wchar_t* folder;
  bool named_in;
};

void PrintTo(const NamedInCase& scene, std::ostream* out) { *out << scene.label; }

class NamedInTest : public testing::TestWithParam<NamedInCase> {};

TEST_P(NamedInTest, NameStandsDirectlyInTheFolderOrNot) {
  const NamedInCase& scene = GetParam();
  EXPECT_EQ(host::NamedIn(scene.name, scene.folder), scene.named_in);
}

INSTANTIATE_TEST_SUITE_P(
    Names, NamedInTest,
    testing::Values(
        NamedInCase{"DirectlyIn", L"\\??\\Z:\\out\\d", L"\\??\\Z:\\out", true},
        NamedInCase{"FolderInOtherLetterCase", L"\\??\\Z:\\OUT\\d", L"\\??\\Z:\\out", true},
        NamedInCase{"BelowAFolderOfIt", L"\\??\\Z:\\out\\d\\e", L"\\??\\Z:\\out", false},
        NamedInCase{"InAFolderThatBeginsLikeIt", L"\\??\\Z:\\outer\\d", L"\\??\\Z:\\out", false},
        NamedInCase{"BesideIt", L"\\??\\Z:\\d", L"\\??\\Z:\\out", false},
        NamedInCase{"NoSeparator", L"d", L"\\??\\Z:\\out", false}),
    [](const testing::TestParamInfo<NamedInCase>& info) { return info.param.label; });

// An open folder and its system name.
struct OpenFolder {
  explicit OpenFolder(const std::wstring& nt_path) {
    EXPECT_GE(host::CreateIn(nullptr, nt_path, true, FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                             FILE_SHARE_READ | FILE_SHARE_WRITE, FILE_OPEN_IF, FILE_DIRECTORY_FILE,
                             &handle, nullptr),
              0);
    EXPECT_TRUE(host::SystemName(handle, name));
  }
  OpenFolder(const OpenFolder&) = delete;
  OpenFolder& operator=(const OpenFolder&) = delete;
  ~OpenFolder() { CloseHandle(handle); }
  HANDLE handle = nullptr;
  std::wstring name;
};

TEST(StandsDirectlyInTest, FolderNamedInOtherLetterCaseCountsWhereTheFileSystemFindsItTheSame) {
  const testing_support::TempFolder temp;
  const std::wstring base = host::NtPath(L"\\\\?\\" + host::Wide(temp.Path()));
  const OpenFolder lower(base + L"\\out");
  // The same folder where the file system finds names without letter case (as Wine's own
  // look-up does), another one where it tells the two apart.
  const OpenFolder upper(base + L"\\OUT");
  BY_HANDLE_FILE_INFORMATION lower_file{};
  BY_HANDLE_FILE_INFORMATION upper_file{};
  ASSERT_TRUE(GetFileInformationByHandle(lower.handle, &lower_file));
  ASSERT_TRUE(GetFileInformationByHandle(upper.handle, &upper_file));
  const bool apart = lower_file.nFileIndexLow != upper_file.nFileIndexLow ||
                     lower_file.nFileIndexHigh != upper_file.nFileIndexHigh;
  const std::wstring upper_in_name = lower.name.substr(0, lower.name.size() - 3) + L"OUT\\f";
  EXPECT_TRUE(host::StandsDirectlyIn(lower.name + L"\\f", lower.handle, lower.name));
  EXPECT_EQ(host::StandsDirectlyIn(upper_in_name, lower.handle, lower.name), !apart)
      << (apart ? "a folder of the other case" : "the same folder named in the other case");
  EXPECT_FALSE(host::StandsDirectlyIn(lower.name + L"\\d\\f", lower.handle, lower.name));
}

}  // namespace
