#include "tools/common/output/output_plan.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<host::PlannedPath> Plan(const std::vector<std::string>& names, bool windows_rules) {
  std::vector<std::size_t> indices;
  for (std::size_t i = 0; i < names.size(); ++i) indices.push_back(i + 1);
  return host::PlanOutputPaths(names, indices, windows_rules);
}

std::vector<std::string> Paths(const std::vector<host::PlannedPath>& plan) {
  std::vector<std::string> paths;
  for (const host::PlannedPath& planned : plan) paths.push_back(planned.relative);
  return paths;
}

// Letter case is the file system's to judge when the files are written, not the plan's.
TEST(PlanOutputPathsTest, NamesDifferingInCaseKeepTheirNames) {
  const std::vector<std::string> names = {"doc/Index.html", "doc/index.html", "DOC/INDEX.HTML"};
  EXPECT_EQ(Paths(Plan(names, true)), names);
}

TEST(PlanOutputPathsTest, RepeatedNamesAreMovedAside) {
  const auto plan = Plan({"a.txt", "a.txt", "a.txt"}, false);
  EXPECT_EQ(Paths(plan), (std::vector<std::string>{"a.txt", "a (2).txt", "a (3).txt"}));
  EXPECT_FALSE(plan[0].moved_aside);
  EXPECT_TRUE(plan[2].moved_aside);
}

TEST(PlanOutputPathsTest, FileWhereAnEarlierFolderIsGoesBesideIt) {
  const auto plan = Plan({"x/y.txt", "x", "x"}, false);
  EXPECT_EQ(Paths(plan), (std::vector<std::string>{"x/y.txt", "x (2)", "x (3)"}));
}

TEST(PlanOutputPathsTest, FolderWhereAnEarlierFileIsMovesAsideForEveryLaterEntry) {
  const auto plan = Plan({"x", "x/a", "x/b/c", "x (2)"}, false);
  EXPECT_EQ(Paths(plan),
            (std::vector<std::string>{"x", "x (2)/a", "x (2)/b/c", "x (2) (2)"}));
  EXPECT_TRUE(plan[2].moved_aside);
}

// Where a moved folder's later names land: the move belongs to the folder as the names give
// it, the numbers beside one name are counted once for files and folders alike.
TEST(PlanOutputPathsTest, NamesThroughMovedFoldersLandWhereTheirFirstNameWent) {
  struct Case {
    const char* scene;
    std::vector<std::string> names;
    bool windows_rules;
    std::vector<std::string> paths;
  };
  const Case cases[] = {
      {"a name giving the moved folder's new place joins it",
       {"x", "x/a", "x (2)/b"}, false, {"x", "x (2)/a", "x (2)/b"}},
      {"a folder moved inside a moved folder",
       {"x", "x/y", "x/y/z", "x/y/w"}, false, {"x", "x (2)/y", "x (2)/y (2)/z", "x (2)/y (2)/w"}},
      {"two names meeting one file in the same folder move apart",
       {"x", "x/a", "x (2)/y", "x/y/z", "x (2)/y/w"}, false,
       {"x", "x (2)/a", "x (2)/y", "x (2)/y (2)/z", "x (2)/y (3)/w"}},
      {"files and a folder beside one name share its numbers",
       {"a", "a", "a/b"}, false, {"a", "a (2)", "a (3)/b"}},
      {"a number a folder has taken is passed over",
       {"a (2)/f", "a", "a"}, false, {"a (2)/f", "a", "a (3)"}},
      {"the fallback name goes into the moved folder",
       {"x", "x/"}, false, {"x", "x (2)/Entry_2.bin"}},
      {"a mapped folder name meets a file",
       {"a_b", "a?b/c"}, true, {"a_b", "a_b (2)/c"}},
  };
  for (const Case& scene : cases) {
    SCOPED_TRACE(scene.scene);
    EXPECT_EQ(Paths(Plan(scene.names, scene.windows_rules)), scene.paths);
  }
}

TEST(PlanOutputPathsTest, MappedNamesThatMeetAreMovedAside) {
  const auto plan = Plan({"a?b", "a*b", "a_b"}, true);
  EXPECT_EQ(Paths(plan), (std::vector<std::string>{"a_b", "a_b (2)", "a_b (3)"}));
  EXPECT_TRUE(plan[0].name_changed);
  EXPECT_FALSE(plan[2].name_changed);
}

TEST(PlanOutputPathsTest, NameThatWouldLeaveTheFolderClaimsNothing) {
  const auto plan = Plan({"../x", "x"}, false);
  EXPECT_FALSE(plan[0].usable);
  EXPECT_EQ(plan[1].relative, "x");
}

// Guards against dropping these names as if they left the folder.
TEST(PlanOutputPathsTest, NamesThatGiveNoFileNameGetTheFallbackName) {
  const auto plan = Plan({".", "./", "x/.", "x/", ""}, false);
  EXPECT_EQ(Paths(plan), (std::vector<std::string>{"Entry_1.bin", "Entry_2.bin", "x/Entry_3.bin",
                                                   "x/Entry_4.bin", "Entry_5.bin"}));
  for (const host::PlannedPath& planned : plan) {
    EXPECT_TRUE(planned.usable);
    EXPECT_TRUE(planned.fallback);
  }
}

// Counting from 2 for every repeat made 40,000 repeats of one name take minutes; counting on
// from the last number keeps this instant.
TEST(PlanOutputPathsTest, ManyRepeatsOfOneNameArePlannedInOneStepEach) {
  const std::vector<std::string> names(200000, "same/name.txt");
  const auto plan = Plan(names, false);
  EXPECT_EQ(plan.back().relative, "same/name (200000).txt");
  EXPECT_EQ(plan[1].relative, "same/name (2).txt");
}

TEST(NumberedNameTest, NumberGoesBeforeTheExtension) {
  EXPECT_EQ(host::NumberedName("a.tar.gz", 2), "a.tar (2).gz");
  EXPECT_EQ(host::NumberedName(".profile", 3), ".profile (3)");
  EXPECT_EQ(host::NumberedName("README", 2), "README (2)");
}

TEST(NumberedNameTest, StaysWithin255BytesKeepingNumberAndExtension) {
  EXPECT_EQ(host::NumberedName(std::string(255, 'a'), 2), std::string(251, 'a') + " (2)");
  EXPECT_EQ(host::NumberedName(std::string(251, 'a') + ".txt", 12),
            std::string(246, 'a') + " (12).txt");
  // "é" is two bytes: the cut falls before it, not inside it.
  std::string accented(246, 'a');
  accented += "\xC3\xA9\xC3\xA9.bin";
  EXPECT_EQ(host::NumberedName(accented, 2), std::string(246, 'a') + " (2).bin");
  // An extension with no room beside the number belongs to the stem.
  const std::string long_extension = "a." + std::string(252, 'x');
  EXPECT_EQ(host::NumberedName(long_extension, 2).size(), 255u);
  EXPECT_EQ(host::NumberedName(long_extension, 2).substr(251), " (2)");
}

}  // namespace

namespace {

bool SameMarks(const host::PlannedPath& a, const host::PlannedPath& b) {
  return a.usable == b.usable && a.name_changed == b.name_changed &&
         a.moved_aside == b.moved_aside && a.fallback == b.fallback &&
         a.listed_otherwise == b.listed_otherwise;
}

// The compact plan hands back each path and its marks as laid out, deep, repeated and
// unusable ones alike, and a mark set later on one entry only.
TEST(OutputPlanTest, CompactPlanGivesBackEachPathAndItsMarksAsLaidOut) {
  std::vector<host::PlannedPath> laid(5);
  laid[0].relative = "a/b/c/d.txt";
  laid[0].usable = true;
  laid[1].relative = "a/b/e.txt";
  laid[1].usable = true;
  laid[1].name_changed = true;
  laid[2].relative = "a/b/c/d (2).txt";
  laid[2].usable = true;
  laid[2].moved_aside = true;
  laid[3].usable = false;  // a name that would leave the folder: no path
  laid[4].relative = "Entry_9.bin";
  laid[4].usable = true;
  laid[4].fallback = true;
  host::OutputPlan plan(laid);
  ASSERT_EQ(plan.size(), laid.size());
  plan.MarkListedOtherwise(1);
  laid[1].listed_otherwise = true;
  for (std::size_t i = 0; i < laid.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(plan[i].relative, laid[i].relative);
    EXPECT_TRUE(SameMarks(plan[i], laid[i]));
  }
}

// The planner's own compact plan says what the plan of whole paths says, entry by entry.
TEST(OutputPlanTest, PlannerCompactPlanMatchesItsPlanOfWholePaths) {
  const std::vector<std::string> names = {"d/a.txt", "d/a.txt", "d", "../up.txt", "x/", "D/A.TXT"};
  std::vector<std::string_view> views(names.begin(), names.end());
  const std::vector<std::size_t> indices = {1, 2, 3, 4, 5, 6};
  for (const bool windows_rules : {false, true}) {
    SCOPED_TRACE(windows_rules);
    const host::OutputPlan plan = host::PlanOutputs(views, indices, windows_rules);
    const std::vector<host::PlannedPath> whole = Plan(names, windows_rules);
    ASSERT_EQ(plan.size(), whole.size());
    for (std::size_t i = 0; i < whole.size(); ++i) {
      SCOPED_TRACE(names[i]);
      EXPECT_EQ(plan[i].relative, whole[i].relative);
      EXPECT_TRUE(SameMarks(plan[i], whole[i]));
    }
    EXPECT_FALSE(whole[3].usable);
    EXPECT_TRUE(whole[1].moved_aside);
  }
}

}  // namespace
