/*
 * Runs ParseJobs over a table of texts at and around the limits of the accepted range, and over
 * texts that are not plain digits.
 */
#include "tools/common/options/jobs_option.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(CommandWordsTest, JobsTakeOnlyANumberFrom1To1024) {
  struct Case {
    std::string text;
    bool taken;
    unsigned jobs;
  };
  const Case cases[] = {{"1", true, 1},     {"8", true, 8},      {"1024", true, 1024},
                        {"0", false, 0},    {"1025", false, 0},  {"abc", false, 0},
                        {"", false, 0},     {"-1", false, 0},    {"+4", false, 0},
                        {"4 ", false, 0},   {"99999", false, 0}, {"0004", true, 4}};
  for (const Case& c : cases) {
    unsigned jobs = 0;
    EXPECT_EQ(host::ParseJobs(c.text, &jobs), c.taken) << c.text;
    // The number is compared only when the text is taken; after a refusal its value is left
    // unchecked.
    if (c.taken) {
      EXPECT_EQ(jobs, c.jobs) << c.text;
    }
  }
}

}  // namespace
