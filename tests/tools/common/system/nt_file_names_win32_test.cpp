// The check that a system name stands directly in a folder's, on which a held folder's and each
// named file's place rest: a name below a folder of the folder, or in a folder whose name only
// begins like it, is not in it.

#include "tools/common/system/nt_file_names_win32.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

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

}  // namespace
