/*
 * Runs the entry selection over one fixed eight-entry listing and compares indices, not names.
 * SelectEntries takes a list of patterns and is expected to return the matching indices plus the
 * patterns that matched nothing; FindEntry takes one name or index and is expected to return a
 * single position. Each test builds the listing afresh, so no state passes between them. Cases
 * whose outcome depends on case or backslash rules ask BackslashSeparatesFolders which result to
 * expect.
 */
#include "tools/psarc-host/selection/entry_selection.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tools/common/system/name_comparison.h"

namespace {

// A listing as the plug-in makes one: entry 0 is the names block.
std::vector<ArchiveEntryRecord> Listing() {
  // The position in this array is the index the cases below expect, so inserting or reordering
  // names shifts them. Some names look like indices on purpose: entry 7 is named "#4" while index
  // 4 is "#1.txt", so a mix-up of name and index gives a different answer.
  const char* const names[] = {"NamesBlock.bin", "d/a.txt",  "d/e/b.txt", "c.bin",
                               "#1.txt",         "d/#2",     "top.txt",   "#4"};
  std::vector<ArchiveEntryRecord> records;
  for (const char* name : names) {
    // The record starts zeroed and strncpy stops one byte short of the field, so the name stays
    // terminated even if it were cut.
    ArchiveEntryRecord record{};
    std::strncpy(record.name, name, sizeof record.name - 1);
    records.push_back(record);
  }
  return records;
}

// One call and its full result: `unused` holds the patterns that selected no entry, spelled as
// they were given.
struct SelectionCase {
  const char* label;
  std::vector<std::string> patterns;
  host::NamesBlock names_block;
  std::vector<std::size_t> entries;
  std::vector<std::string> unused;
};

class SelectEntriesTest : public ::testing::TestWithParam<SelectionCase> {};

// Whole vectors are compared, so an index out of order or listed twice fails as surely as a
// missing one.
TEST_P(SelectEntriesTest, SelectsWhatThePatternsName) {
  const SelectionCase& c = GetParam();
  const host::Selection selection = host::SelectEntries(Listing(), c.patterns, c.names_block);
  EXPECT_EQ(selection.entries, c.entries);
  EXPECT_EQ(selection.unused, c.unused);
}

constexpr host::NamesBlock kLeftOut = host::NamesBlock::kLeftOut;
constexpr host::NamesBlock kListed = host::NamesBlock::kListed;

INSTANTIATE_TEST_SUITE_P(
    Forms, SelectEntriesTest,
    ::testing::Values(
        SelectionCase{"NoPatternLeavesOutTheNamesBlock", {}, kLeftOut, {1, 2, 3, 4, 5, 6, 7}, {}},
        SelectionCase{"NoPatternListsTheNamesBlock", {}, kListed, {0, 1, 2, 3, 4, 5, 6, 7}, {}},
        SelectionCase{"NoSlashMatchesTheLastComponentAtAnyDepth", {"*.txt"}, kLeftOut,
                      {1, 2, 4, 6}, {}},
        SelectionCase{"NoSlashExactName", {"b.txt"}, kLeftOut, {2}, {}},
        SelectionCase{"SlashMatchesTheWholeName", {"d/*.txt"}, kLeftOut, {1}, {}},
        SelectionCase{"DoubleStarCrossesFolders", {"d/**.txt"}, kLeftOut, {1, 2}, {}},
        SelectionCase{"DoubleStarSlashAlsoMatchesNone", {"**/a.txt"}, kLeftOut, {1}, {}},
        SelectionCase{"DoubleStarAloneLeavesOutTheNamesBlock", {"**"}, kLeftOut,
                      {1, 2, 3, 4, 5, 6, 7}, {}},
        SelectionCase{"DoubleStarAloneInListingsToo", {"**"}, kListed, {1, 2, 3, 4, 5, 6, 7}, {}},
        SelectionCase{"WildcardDoesNotReachTheNamesBlock", {"*.bin"}, kLeftOut, {3}, {}},
        SelectionCase{"NamesBlockByName", {"NamesBlock.bin"}, kLeftOut, {0}, {}},
        SelectionCase{"NamesBlockByIndex", {"#0"}, kLeftOut, {0}, {}},
        SelectionCase{"IndexSelectsOneEntry", {"#3"}, kLeftOut, {3}, {}},
        SelectionCase{"IndexPastTheListingSelectsNothing", {"#8"}, kLeftOut, {}, {"#8"}},
        SelectionCase{"HugeIndexSelectsNothing", {"#99999999999999999999999"}, kLeftOut, {},
                      {"#99999999999999999999999"}},
        SelectionCase{"HashWithMoreThanDigitsIsAName", {"#1.txt"}, kLeftOut, {4}, {}},
        // "#" with no digits is no index, and so not "#0", the names block.
        SelectionCase{"HashWithNoDigitsIsANameNotTheNamesBlock", {"#"}, kLeftOut, {}, {"#"}},
        SelectionCase{"HashNameAnchored", {"./#4"}, kLeftOut, {7}, {}},
        SelectionCase{"HashNameByWildcard", {"#?"}, kLeftOut, {5, 7}, {}},
        SelectionCase{"AnchoredStaysAtTheTop", {"./*.txt"}, kLeftOut, {4, 6}, {}},
        SelectionCase{"SeveralPatternsSelectTheirUnion", {"#3", "top.txt", "x*"}, kLeftOut,
                      {3, 6}, {"x*"}}),
    [](const ::testing::TestParamInfo<SelectionCase>& info) { return info.param.label; });

// Every pattern that selects an entry counts as used, even when an earlier one selected it too.
TEST(SelectEntriesTest, OverlappingPatternsBothCountAsUsed) {
  // Both patterns match "d/a.txt" and nothing else here, so the second adds no new entry. The
  // index must still appear once, and neither pattern may be reported as unused.
  const host::Selection selection =
      host::SelectEntries(Listing(), {"d/*.txt", "**/a.txt"}, kLeftOut);
  EXPECT_EQ(selection.entries, std::vector<std::size_t>{1});
  EXPECT_TRUE(selection.unused.empty());
}

TEST(SelectEntriesTest, WindowsFormsFollowThePlatform) {
  const host::Selection selection = host::SelectEntries(Listing(), {"D\\*.TXT"}, kLeftOut);
  if (host::BackslashSeparatesFolders()) {
    EXPECT_EQ(selection.entries, std::vector<std::size_t>{1});
  } else {
    EXPECT_TRUE(selection.entries.empty());
  }
}

struct FindCase {
  const char* wanted;
  // The listing has eight entries, 0 to 7, so 8 is its size and one past the last valid index.
  std::size_t index;  // 8: none
};

class FindEntryTest : public ::testing::TestWithParam<FindCase> {};

TEST_P(FindEntryTest, FindsOneEntryByNameOrIndex) {
  EXPECT_EQ(host::FindEntry(Listing(), GetParam().wanted), GetParam().index) << GetParam().wanted;
}

INSTANTIATE_TEST_SUITE_P(Entries, FindEntryTest,
                         ::testing::Values(FindCase{"d/a.txt", 1}, FindCase{"#2", 2},
                                           FindCase{"#0", 0}, FindCase{"#8", 8},
                                           FindCase{"#4", 4}, FindCase{"./#4", 7},
                                           FindCase{"#1.txt", 4}, FindCase{"#", 8}, FindCase{"d/*.txt", 8},
                                           FindCase{"a.txt", 8}));

TEST(FindEntryTest, NamesAsTheFileSystemComparesThem) {
  // A single name follows the same platform rule as a pattern: entry 1 where case and separator
  // are folded, otherwise none.
  const std::size_t found = host::FindEntry(Listing(), "D\\A.TXT");
  EXPECT_EQ(found, host::BackslashSeparatesFolders() ? 1u : 8u);
}

}  // namespace
