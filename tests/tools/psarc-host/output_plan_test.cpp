/*
 * Checks how entry names become output paths, one per name in the same order: an earlier name
 * keeps its path, and a later one that meets it is numbered from 2 up.
 */
#include "tools/psarc-host/output_plan.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> Paths(const std::vector<host::PlannedPath>& plan) {
  std::vector<std::string> paths;
  for (const host::PlannedPath& planned : plan) paths.push_back(planned.relative);
  return paths;
}

TEST(PlanOutputPathsTest, NamesDifferingInCaseAreMovedAsideWhereCaseIsIgnored) {
  // With case ignored, "INDEX (2).HTML" would meet the second name's new path, so the third goes
  // on to 3.
  const std::vector<std::string> names = {"doc/Index.html", "doc/index.html", "DOC/INDEX.HTML"};
  const auto ignoring = host::PlanOutputPaths(names, true, true);
  // "DOC" is the folder "doc" where case is ignored, whichever spelling the path carries.
  EXPECT_EQ(Paths(ignoring), (std::vector<std::string>{"doc/Index.html", "doc/index (2).html",
                                                       "DOC/INDEX (3).HTML"}));
  EXPECT_FALSE(ignoring[0].moved_aside);
  EXPECT_TRUE(ignoring[1].moved_aside);
  const auto keeping = host::PlanOutputPaths(names, false, false);
  EXPECT_EQ(Paths(keeping), names);
}

TEST(PlanOutputPathsTest, FileWhereAnEarlierFolderIsGoesBesideIt) {
  const auto plan = host::PlanOutputPaths({"x/y.txt", "x", "x"}, false, false);
  EXPECT_EQ(Paths(plan), (std::vector<std::string>{"x/y.txt", "x (2)", "x (3)"}));
}

TEST(PlanOutputPathsTest, FolderWhereAnEarlierFileIsMovesAsideForEveryLaterEntry) {
  // Both later entries share the renamed folder "x (2)"; the file really named so then finds it
  // taken and gets a number of its own.
  const auto plan = host::PlanOutputPaths({"x", "x/a", "x/b/c", "x (2)"}, false, false);
  EXPECT_EQ(Paths(plan),
            (std::vector<std::string>{"x", "x (2)/a", "x (2)/b/c", "x (2) (2)"}));
  // Set although only the parent folder was renamed, not "c" itself.
  EXPECT_TRUE(plan[2].moved_aside);
}

TEST(PlanOutputPathsTest, MappedNamesThatMeetAreMovedAside) {
  const auto plan = host::PlanOutputPaths({"a?b", "a*b", "a_b"}, true, true);
  EXPECT_EQ(Paths(plan), (std::vector<std::string>{"a_b", "a_b (2)", "a_b (3)"}));
  EXPECT_TRUE(plan[0].name_changed);
  // Numbering alone does not count as a changed name; replacing "?" or "*" with "_" does.
  EXPECT_FALSE(plan[2].name_changed);
}

TEST(PlanOutputPathsTest, UnusableNamesClaimNothing) {
  // The refused name keeps its place in the plan, yet "x" needs no number.
  const auto plan = host::PlanOutputPaths({"../x", "x"}, false, false);
  EXPECT_FALSE(plan[0].usable);
  EXPECT_EQ(plan[1].relative, "x");
}

TEST(NumberedNameTest, NumberGoesBeforeTheExtension) {
  EXPECT_EQ(host::NumberedName("a.tar.gz", 2), "a.tar (2).gz");
  // A leading dot starts no extension.
  EXPECT_EQ(host::NumberedName(".profile", 3), ".profile (3)");
  EXPECT_EQ(host::NumberedName("README", 2), "README (2)");
}

}  // namespace
