/*
 * Checks how an entry name is split into path components and, under the Windows rules, altered
 * where a component would not do as a file name there. One table states whole results for chosen
 * names; a second, shared with other tests, covers device names alone. Both go through
 * MapEntryName, which takes the choice of rules as a flag, so the Windows cases do not depend on
 * the platform's own rules.
 */
#include "tools/common/output/name_mapping.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/device_name_cases.h"

namespace {

struct MappingCase {
  const char* label;
  std::string name;
  bool windows_rules;
  std::vector<std::string> components;  // empty: unusable
  // True when a component differs from what the name gave; dropping empty parts and "." does not
  // count, and an unusable name has it false.
  bool changed;
};

class MapEntryNameTest : public ::testing::TestWithParam<MappingCase> {};

TEST_P(MapEntryNameTest, GivesAPathTheFileSystemTakes) {
  const MappingCase& c = GetParam();
  const host::MappedName mapped = host::MapEntryName(c.name, c.windows_rules);
  EXPECT_EQ(mapped.usable, !c.components.empty());
  EXPECT_EQ(mapped.components, c.components);
  EXPECT_EQ(mapped.changed, c.changed);
}

// Each refused character or byte becomes one '_', so lengths stay: the seven after the q give
// seven, and the overlong pair C0 AF gives two. Device names get a '_' in front instead. The
// labels become test names, so they must be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Names, MapEntryNameTest,
    ::testing::Values(
        MappingCase{"PlainPath", "docs/a.txt", true, {"docs", "a.txt"}, false},
        MappingCase{"BothSeparatorsEmptyAndDot", "/a\\./b//c", false, {"a", "b", "c"}, false},
        MappingCase{"DotDotLeavesTheFolder", "a/../b", false, {}, false},
        MappingCase{"NothingLeft", "/./", true, {}, false},
        MappingCase{"ColonKeptNatively", "a:b", false, {"a:b"}, false},
        MappingCase{"CarriageReturnKeptNatively", "a\r", false, {"a\r"}, false},
        MappingCase{"RefusedCharactersOnWindows", "q<>:\"|?*.txt", true, {"q_______.txt"}, true},
        MappingCase{"ControlCharactersOnWindows", std::string("a\x01\x1F\r", 4), true, {"a___"},
                    true},
        MappingCase{"TrailingDotsAndSpacesOnWindows", "dir. /file..", true, {"dir__", "file__"},
                    true},
        MappingCase{"DeviceNamesOnWindows", "CON/nul.txt/Com9.tar.gz", true,
                    {"_CON", "_nul.txt", "_Com9.tar.gz"}, true},
        MappingCase{"DeviceNameWithASpaceBeforeTheExtensionOnWindows", "nul .txt", true,
                    {"_nul .txt"}, true},
        MappingCase{"DeviceNamesKeptNatively", "CON/nul.txt", false, {"CON", "nul.txt"}, false},
        MappingCase{"NearDeviceNamesStay", "COM/CONSOLE/LPT10", true, {"COM", "CONSOLE", "LPT10"},
                    false},
        MappingCase{"Utf8Stays", "caf\xC3\xA9/\xE6\x97\xA5.txt", true,
                    {"caf\xC3\xA9", "\xE6\x97\xA5.txt"}, false},
        MappingCase{"BytesThatAreNoUtf8OnWindows", "a\xFF\xC3", true, {"a__"}, true},
        MappingCase{"OverlongUtf8OnWindows", "a\xC0\xAF", true, {"a__"}, true}),
    [](const ::testing::TestParamInfo<MappingCase>& info) { return info.param.label; });

class DeviceNameMarkTest : public ::testing::TestWithParam<testing_support::DeviceNameCase> {};

// The same table as the plug-in's listing, so that the two readers mark the same names.
TEST_P(DeviceNameMarkTest, MarksEveryNameWindowsOpensAsADeviceAndNoLookAlike) {
  const std::string component = GetParam().component;
  // The component stands once as folder and once as file name, so the mark is checked in both
  // places.
  const host::MappedName mapped = host::MapEntryName(component + "/" + component, true);
  const std::string marked = (GetParam().reserved ? "_" : "") + component;
  EXPECT_TRUE(mapped.usable);
  EXPECT_EQ(mapped.components, (std::vector<std::string>{marked, marked}));
  EXPECT_EQ(mapped.changed, GetParam().reserved);
}

INSTANTIATE_TEST_SUITE_P(SharedTable, DeviceNameMarkTest,
                         ::testing::ValuesIn(testing_support::kDeviceNameCases));

}  // namespace
