/*
 * Checks host::MatchesPattern against pairs of pattern and name. Together the pairs fix the rules:
 * the pattern must cover the whole name, case counts, and only a double star crosses a slash.
 */
#include "tools/psarc-host/name_patterns.h"

#include <gtest/gtest.h>

#include <string>

namespace {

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
                      PatternCase{"*.XML", "a.xml", false}, PatternCase{"a.xml", "a.xml", true},
                      PatternCase{"", "", true}, PatternCase{"*", "", true},
                      PatternCase{"a*b*c*d", "axxbxxcxxd", true},
                      PatternCase{"a*b*c*d", "axxbxxcxx", false}));

}  // namespace
