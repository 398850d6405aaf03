#include "tools/psarc-pack/repack_names.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct NamesCase {
  const char* label;
  std::string text;            // the original's names block
  std::size_t entry_count;     // the names block included
  std::size_t named;           // entries with a line
  std::vector<bool> kept;      // by entry
  std::vector<std::string> added;
  std::string rebuilt;
};

// The lines the plug-in reads as names, and the form around them, survive entries left out
// and added: the last line's line feed or its absence, text after the lines, a zero byte.
class NamesTextTest : public ::testing::TestWithParam<NamesCase> {};

TEST_P(NamesTextTest, RebuiltTextKeepsTheOriginalsForm) {
  const NamesCase& c = GetParam();
  archive_builder::NamesText names;
  names.Take(c.text, c.entry_count);
  EXPECT_EQ(names.NamedEntries(), c.named);
  EXPECT_EQ(names.Rebuilt(c.kept, c.added), c.rebuilt);
}

INSTANTIATE_TEST_SUITE_P(
    Forms, NamesTextTest,
    ::testing::Values(
        NamesCase{"AllKeptIsTheSameText", "a\nb/c\n", 3, 2, {true, true, true}, {}, "a\nb/c\n"},
        NamesCase{"LastLineFedStaysFed", "a\nb\n", 3, 2, {true, true, true}, {"c"}, "a\nb\nc\n"},
        NamesCase{"LastLineUnfedStaysUnfed", "a\nb", 3, 2, {true, true, true}, {"c"}, "a\nb\nc"},
        NamesCase{"LeftOutLine", "a\nb\nc", 4, 3, {true, true, false, true}, {}, "a\nc"},
        NamesCase{"LeadingSlashAndCaseKept", "/Data/X.xml\n/y", 3, 2, {true, true, true}, {"/z"},
                  "/Data/X.xml\n/y\n/z"},
        NamesCase{"TextAfterTheLinesStaysAfter", "a\nb\nspare\n", 3, 2, {true, true, true}, {"c"},
                  "a\nb\nc\nspare\n"},
        NamesCase{"ZeroByteEndsTheNames", std::string("a\nb\0junk", 8), 3, 2, {true, true, true}, {"c"},
                  std::string("a\nb\nc\0junk", 10)},
        NamesCase{"EmptyLineNamesAnEntry", "a\n\nc\n", 4, 3, {true, true, true, true}, {}, "a\n\nc\n"},
        NamesCase{"FewerLinesThanEntries", "a\n", 4, 1, {true, true, true, true}, {}, "a\n"},
        NamesCase{"NoLinesTakePsarcPacksForm", "", 1, 0, {true}, {"x", "y"}, "x\ny"}),
    [](const ::testing::TestParamInfo<NamesCase>& info) { return info.param.label; });

TEST(NamesTextLineTest, LineGivesEachEntrysStoredLine) {
  archive_builder::NamesText names;
  names.Take("../up.txt\nA:b\n", 3);
  EXPECT_EQ(names.Line(1), "../up.txt");
  EXPECT_EQ(names.Line(2), "A:b");
}

}  // namespace
