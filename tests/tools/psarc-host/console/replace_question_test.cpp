/*
 * Runs a table of typed lines through host::ReadReplaceAnswer and compares each answer, including
 * lines that must count as no answer.
 */
#include "tools/psarc-host/console/replace_question.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using host::ReplaceAnswer;

// As unzip reads them: a letter or the word, n no and N none; anything else asks again.
TEST(ReplaceQuestionTest, TypedLinesGiveTheirAnswers) {
  // Case matters only for the single letter n, so folding case first would turn "N" into kNo; "NO"
  // stays kNo. The spaces around " Yes " are ignored, and "yn" shows that the whole line is read,
  // not its first letter.
  const struct {
    const char* typed;
    ReplaceAnswer answer;
  } cases[] = {
      {"y", ReplaceAnswer::kYes},       {"Y", ReplaceAnswer::kYes},
      {"yes", ReplaceAnswer::kYes},     {" Yes ", ReplaceAnswer::kYes},
      {"n", ReplaceAnswer::kNo},        {"no", ReplaceAnswer::kNo},
      {"NO", ReplaceAnswer::kNo},       {"N", ReplaceAnswer::kNone},
      {"none", ReplaceAnswer::kNone},   {"None", ReplaceAnswer::kNone},
      {"A", ReplaceAnswer::kAll},       {"a", ReplaceAnswer::kAll},
      {"all", ReplaceAnswer::kAll},     {"r", ReplaceAnswer::kRename},
      {"R", ReplaceAnswer::kRename},    {"rename", ReplaceAnswer::kRename},
      {"", ReplaceAnswer::kNoAnswer},   {"what", ReplaceAnswer::kNoAnswer},
      {"yn", ReplaceAnswer::kNoAnswer}, {"q", ReplaceAnswer::kNoAnswer},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(host::ReadReplaceAnswer(c.typed), c.answer) << "\"" << c.typed << "\"";
  }
}

}  // namespace
