/*
 * Turns the names text of an archive into entry names and checks each step of that.
 * AssignEntryNames takes the whole text at once, while EntryNamer takes it in pieces and has to
 * reach the same names. MakeSafeName cleans a single line: it drops leading separators and drive
 * prefixes, replaces dot-dot components, marks Windows device names and cuts to 255 bytes. A line
 * that leaves nothing usable gives its entry a fallback name with the record's index.
 */
#include "psarc/entry_names.h"
#include "psarc/entry_namer.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

#include "tests/support/device_name_cases.h"

namespace {

// Gives back the names of records 1 and up. Record 0 is left out because it stands for the names
// text itself, so three records give two names.
std::vector<std::string> NamesFor(const std::string& text, std::uint32_t record_count) {
  std::vector<ArchiveEntryRecord> records(record_count);
  psarc::AssignEntryNames(text.data(), text.size(), records.data(), record_count);
  std::vector<std::string> names;
  for (std::uint32_t k = 1; k < record_count; ++k) names.emplace_back(records[k].name);
  return names;
}

using Names = std::vector<std::string>;

TEST(AssignEntryNamesTest, OneLinePerEntry) {
  EXPECT_EQ(NamesFor("A\nB\n", 3), (Names{"A", "B"}));
}

TEST(AssignEntryNamesTest, LastLineWithoutLineFeedNamesOneEntryOnly) {
  // The end of the text closes the line "B" just as a line feed would, and nothing is left over
  // for record 3.
  EXPECT_EQ(NamesFor("A\nB", 4), (Names{"A", "B", "Entry_3.bin"}));
}

TEST(AssignEntryNamesTest, EntriesBeyondTheLinesGetFallbackNames) {
  EXPECT_EQ(NamesFor("A\nB\n", 4), (Names{"A", "B", "Entry_3.bin"}));
  EXPECT_EQ(NamesFor("", 3), (Names{"Entry_1.bin", "Entry_2.bin"}));
}

TEST(AssignEntryNamesTest, EmptyLineGetsAFallbackName) {
  // An empty line uses up its record, so "C" stays with record 3 and does not move up.
  EXPECT_EQ(NamesFor("A\n\nC\n", 4), (Names{"A", "Entry_2.bin", "C"}));
}

TEST(AssignEntryNamesTest, CarriageReturnStaysInTheName) {
  EXPECT_EQ(NamesFor("A\r\nB\r\n", 3), (Names{"A\r", "B\r"}));
}

TEST(AssignEntryNamesTest, SurplusLinesAreIgnored) {
  EXPECT_EQ(NamesFor("A\nB\nC\n", 2), (Names{"A"}));
}

TEST(AssignEntryNamesTest, SingleEntryNamesNothing) {
  EXPECT_TRUE(NamesFor("A\n", 1).empty());
}

// The names text as it decodes, in pieces of every length: the names are the same as from the
// whole text, whatever piece a line, its cut or the zero that ends the text falls in.
TEST(EntryNamerTest, NamesDoNotDependOnHowTheTextIsCut) {
  const std::string long_line = std::string(300, 'q') + "/tail";
  struct Case {
    std::string text;
    std::uint32_t record_count;
    Names expected;
  };
  // The text with a zero byte is given its length of 9, since a string made from the literal alone
  // would stop at that byte. The zero ends the text, so "two" names nothing. The long line is cut
  // at 255 bytes and its rest skipped, so "next" still goes to record 2.
  const Case cases[] = {
      {"A\nB\n", 3, {"A", "B"}},
      {"A\nB", 4, {"A", "B", "Entry_3.bin"}},
      {"A\n\nC\n", 4, {"A", "Entry_2.bin", "C"}},
      {std::string("one\n\0two\n", 9), 4, {"one", "Entry_2.bin", "Entry_3.bin"}},
      {"//abs/x\n\\win\\y\n", 3, {"abs/x", "win\\y"}},
      {long_line + "\nnext\n", 3, {std::string(255, 'q'), "next"}},
      {"///\nz\n", 3, {"Entry_1.bin", "z"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // The whole-text route is held to the same expected names first, so both routes are tied to
    // one list.
    EXPECT_EQ(NamesFor(c.text, c.record_count), c.expected);
    for (std::size_t piece = 1; piece <= c.text.size(); ++piece) {
      // Records and namer are made anew for each piece length, because the namer carries an
      // unfinished line from one Take to the next.
      std::vector<ArchiveEntryRecord> records(c.record_count);
      psarc::EntryNamer namer(records.data(), c.record_count);
      for (std::size_t at = 0; at < c.text.size(); at += piece) {
        // The last piece may be shorter: four bytes in pieces of three go in as 3 and 1. When Take
        // returns false the feeding stops early.
        if (!namer.Take(c.text.data() + at, std::min(piece, c.text.size() - at))) break;
      }
      // Needed after an early stop too. Only here does the namer learn that no more pieces follow,
      // which matters for a text such as "A\nB" with no final line feed.
      namer.Finish();
      Names names;
      for (std::uint32_t k = 1; k < c.record_count; ++k) names.emplace_back(records[k].name);
      EXPECT_EQ(names, c.expected) << "pieces of " << piece;
    }
  }
}

struct SafeNameCase {
  const char* line;
  const char* expected;
};

class MakeSafeNameTest : public ::testing::TestWithParam<SafeNameCase> {};

TEST_P(MakeSafeNameTest, KeepsTheNameInsideTheHostsFolder) {
  char name[256];
  const std::string line = GetParam().line;
  const bool named = psarc::MakeSafeName(line.data(), line.size(), name);
  EXPECT_EQ(std::string(name), GetParam().expected);
  // The return value is true exactly when some name is left, so a caller can tell when a fallback
  // is needed.
  EXPECT_EQ(named, std::string(GetParam().expected).size() > 0);
}

// Prefixes are removed only at the start of the line, which is why "a:b" becomes "b" while "x/a:b"
// stays. Only a component that is exactly ".." is replaced, so "..b" and "..." pass unchanged.
INSTANTIATE_TEST_SUITE_P(
    Lines, MakeSafeNameTest,
    ::testing::Values(SafeNameCase{"/data/x.xml", "data/x.xml"},
                      SafeNameCase{"\\\\server\\share\\x", "server\\share\\x"},
                      SafeNameCase{"C:\\Windows\\x.dll", "Windows\\x.dll"},
                      SafeNameCase{"/C:/x", "x"}, SafeNameCase{"c:x", "x"},
                      SafeNameCase{"../../etc/passwd", "_/_/etc/passwd"},
                      SafeNameCase{"a/../b", "a/_/b"}, SafeNameCase{"a\\..\\b", "a\\_\\b"},
                      SafeNameCase{"a/..b/...", "a/..b/..."},
                      SafeNameCase{"Mixed/Case\\Seps.TXT", "Mixed/Case\\Seps.TXT"},
                      SafeNameCase{"C:", ""}, SafeNameCase{"/D:", ""},
                      SafeNameCase{"a:b", "b"}, SafeNameCase{"x/a:b", "x/a:b"}, SafeNameCase{"/", ""},
                      SafeNameCase{"..", "_"},
                      // Names Windows opens as devices, in any component, case and extension.
                      SafeNameCase{"docs/NUL.txt", "docs/_NUL.txt"},
                      SafeNameCase{"COM1.log", "_COM1.log"}, SafeNameCase{"x/aux", "x/_aux"},
                      SafeNameCase{"Con", "_Con"}, SafeNameCase{"a\\prn\\b", "a\\_prn\\b"},
                      SafeNameCase{"lpt9.tar.gz", "_lpt9.tar.gz"},
                      SafeNameCase{"nul .txt", "_nul .txt"}, SafeNameCase{"COM0", "_COM0"},
                      SafeNameCase{"COM10", "COM10"},
                      SafeNameCase{"CONSOLE", "CONSOLE"}, SafeNameCase{"auxx/nul_", "auxx/nul_"}));

class DeviceNameMarkTest : public ::testing::TestWithParam<testing_support::DeviceNameCase> {};

// The same table as psarc-host's own mapping, so that the two readers mark the same names.
TEST_P(DeviceNameMarkTest, MarksEveryNameWindowsOpensAsADeviceAndNoLookAlike) {
  const std::string component = GetParam().component;
  // The component stands twice, once before a separator and once at the end, so a reserved NUL has
  // to come out as "_NUL/_NUL".
  const std::string line = component + "/" + component;
  char name[256];
  ASSERT_TRUE(psarc::MakeSafeName(line.data(), line.size(), name));
  const std::string marked = (GetParam().reserved ? "_" : "") + component;
  EXPECT_EQ(std::string(name), marked + "/" + marked);
}

INSTANTIATE_TEST_SUITE_P(SharedTable, DeviceNameMarkTest,
                         ::testing::ValuesIn(testing_support::kDeviceNameCases));

TEST(MakeSafeNameTest, LongNameIsCutTo255Bytes) {
  const std::string line(300, 'x');
  char name[256];
  ASSERT_TRUE(psarc::MakeSafeName(line.data(), line.size(), name));
  EXPECT_EQ(std::string(name), std::string(255, 'x'));
}

TEST(MakeSafeNameTest, DeviceNameAtTheCutKeepsItsMarkWithin255Bytes) {
  // 251 bytes and the separator leave room for three more. The mark takes one of them, so only
  // "NU" of the device name fits.
  const std::string line = std::string(251, 'x') + "/NUL.txt";
  char name[256];
  ASSERT_TRUE(psarc::MakeSafeName(line.data(), line.size(), name));
  EXPECT_EQ(std::string(name), std::string(251, 'x') + "/_NU");
}

TEST(MakeSafeNameTest, CutThatLeavesADeviceStemKeepsItsMark) {
  // CONSOLE is no device name, but cutting it to three bytes leaves CON, which is. The check
  // therefore has to look at the name as cut.
  const std::string line = std::string(251, 'x') + "/CONSOLE";
  char name[256];
  ASSERT_TRUE(psarc::MakeSafeName(line.data(), line.size(), name));
  EXPECT_EQ(std::string(name), std::string(251, 'x') + "/_CO");
}

TEST(MakeSafeNameTest, CutThatLeavesDotDotBecomesUnderscore) {
  // Here two bytes are left after the separator, so "...tail" shrinks to "..", and that has to be
  // replaced like any other dot-dot component.
  const std::string line = std::string(252, 'x') + "/..." + "tail";
  char name[256];
  ASSERT_TRUE(psarc::MakeSafeName(line.data(), line.size(), name));
  EXPECT_EQ(std::string(name), std::string(252, 'x') + "/_");
}

}  // namespace
