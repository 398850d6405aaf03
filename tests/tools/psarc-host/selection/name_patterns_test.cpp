/*
 * Holds patterns and names against each other as plain strings, with no archive or listing
 * involved. The first table has results that are the same on any platform and covers wildcards,
 * folder boundaries and characters of several bytes. The other two carry one expected result for
 * Windows and one for native rules, and their tests choose between them at run time through
 * BackslashSeparatesFolders. The last table is for SameName, which compares two names with no
 * wildcards at all.
 */
#include "tools/psarc-host/selection/name_patterns.h"

#include <gtest/gtest.h>

#include <string>

#include "tools/common/system/name_comparison.h"

namespace {

// A case here must not depend on letter case or a backslash, since it has one result for every
// platform; those that do belong in PlatformCase.
struct PatternCase {
  const char* pattern;
  const char* name;
  bool matches;
};

class MatchesPatternTest : public ::testing::TestWithParam<PatternCase> {};

TEST_P(MatchesPatternTest, SelectsByName) {
  const PatternCase& c = GetParam();
  EXPECT_EQ(host::MatchesPattern(c.pattern, c.name), c.matches) << c.pattern << " " << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Patterns, MatchesPatternTest,
    ::testing::Values(PatternCase{"*.xml", "a.xml", true}, PatternCase{"*.xml", "d/a.xml", false},
                      PatternCase{"d/*", "d/a.xml", true}, PatternCase{"d/*", "d/e/a.xml", false},
                      PatternCase{"?.xml", "a.xml", true}, PatternCase{"?.xml", "ab.xml", false},
                      PatternCase{"d?a.xml", "d/a.xml", false},
                      PatternCase{"**", "d/e/a.xml", true}, PatternCase{"**.xml", "d/e/a.xml", true},
                      PatternCase{"**/a.xml", "a.xml", true},
                      PatternCase{"**/a.xml", "d/e/a.xml", true},
                      PatternCase{"d/**/a.xml", "d/a.xml", true},
                      PatternCase{"d/**/a.xml", "d/e/f/a.xml", true},
                      PatternCase{"d/**/a.xml", "x/d/a.xml", false},
                      // "**/" runs up to a '/', never into a component.
                      PatternCase{"**/a.xml", "xa.xml", false},
                      PatternCase{"d/**/a.xml", "d/e/xa.xml", false},
                      PatternCase{"a.xml", "a.xml", true},
                      PatternCase{"", "", true}, PatternCase{"*", "", true},
                      PatternCase{"a*b*c*d", "axxbxxcxxd", true},
                      PatternCase{"a*b*c*d", "axxbxxcxx", false},
                      // '?' is one character, however many bytes its UTF-8 takes.
                      PatternCase{"?.txt", "\xC3\xA9.txt", true},
                      PatternCase{"??.txt", "\xC3\xA9.txt", false},
                      // A byte that is no UTF-8 is a character of its own.
                      PatternCase{"?.txt", "\xFF.txt", true},
                      PatternCase{"\xFF*", "\xFF.txt", true},
                      PatternCase{"\xFE*", "\xFF.txt", false}));

// How letter case and '\' count differs with the platform's file names: Windows compares names
// without case and takes '\' as a separator; natively both are characters like any other.
struct PlatformCase {
  const char* pattern;
  const char* name;
  // Both results are written out for each case, so a row documents the difference even though one
  // run checks just one of them.
  bool matches_on_windows;
  bool matches_natively;
};

class PlatformPatternTest : public ::testing::TestWithParam<PlatformCase> {};

TEST_P(PlatformPatternTest, FollowsTheFileSystemsRules) {
  const PlatformCase& c = GetParam();
  // The backslash rule stands in for the whole set of platform rules, letter case included,
  // because the table treats the two as changing together.
  const bool expected = host::BackslashSeparatesFolders() ? c.matches_on_windows : c.matches_natively;
  EXPECT_EQ(host::MatchesPattern(c.pattern, c.name), expected) << c.pattern << " " << c.name;
}

// "songs*" against "songs\arr\lead.xml" turns the usual direction around: on Windows the star
// stops at the first separator and fails, natively it runs to the end. "songs\*.xml" matches both
// ways, once as a separator and once as the same literal character. The accented and Cyrillic rows
// need folding of whole characters, since changing ASCII letters alone would leave them different.
INSTANTIATE_TEST_SUITE_P(
    Platform, PlatformPatternTest,
    ::testing::Values(PlatformCase{"*.XML", "a.xml", true, false},
                      PlatformCase{"SONGS/ARR/*.XML", "songs/arr/lead.xml", true, false},
                      PlatformCase{"songs\\arr\\*.xml", "songs/arr/lead.xml", true, false},
                      PlatformCase{"songs/*", "songs\\lead.xml", true, false},
                      // Natively '\' is no separator, so '*' runs across it.
                      PlatformCase{"songs*", "songs\\arr\\lead.xml", false, true},
                      PlatformCase{"songs\\*.xml", "songs\\lead.xml", true, true},
                      // Beyond ASCII, as the system folds them: é/É, Cyrillic я/Я.
                      PlatformCase{"\xC3\x89t\xC3\xA9.txt", "\xC3\xA9t\xC3\xA9.txt", true, false},
                      PlatformCase{"\xD0\xAF", "\xD1\x8F", true, false},
                      // Different letters stay different either way.
                      PlatformCase{"a.xml", "b.XML", false, false}));

// The two names have equal standing here; neither is a pattern.
struct SameNameCase {
  const char* a;
  const char* b;
  bool same_on_windows;
  bool same_natively;
};

class SameNameTest : public ::testing::TestWithParam<SameNameCase> {};

TEST_P(SameNameTest, ComparesWholeNamesWithoutWildcards) {
  const SameNameCase& c = GetParam();
  // Chosen as in the pattern test above, so SameName and MatchesPattern are held to the same idea
  // of the platform.
  const bool expected = host::BackslashSeparatesFolders() ? c.same_on_windows : c.same_natively;
  EXPECT_EQ(host::SameName(c.a, c.b), expected) << c.a << " " << c.b;
}

INSTANTIATE_TEST_SUITE_P(Names, SameNameTest,
                         ::testing::Values(SameNameCase{"d/a.txt", "d/a.txt", true, true},
                                           SameNameCase{"D\\A.TXT", "d/a.txt", true, false},
                                           SameNameCase{"d/*.txt", "d/a.txt", false, false},
                                           SameNameCase{"d/a.txt", "d/a.txt2", false, false}));

}  // namespace
