/*
 * Asks about one file and turns the typed line into a ReplaceAnswer. AskToReplace writes the
 * question, reads a line and hands it to ReadReplaceAnswer, which trims it and tests the two
 * case-sensitive letters before the lower-cased words. From ReadReplaceAnswer kNoAnswer means ask
 * again; from AskToReplace it means that no line could be read.
 */
#include "tools/psarc-host/console/replace_question.h"

#include <algorithm>
#include <cctype>

#include "tools/common/console/console.h"
#include "tools/common/console/display_text.h"
#include "tools/psarc-host/console/messages.h"

namespace host {
namespace {

std::string Trimmed(const std::string& text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return std::string();
  // The search from the back cannot fail once a non-blank was found: " y " gives first 1, last 1
  // and length 1.
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

}  // namespace

ReplaceAnswer ReadReplaceAnswer(const std::string& typed) {
  const std::string answer = Trimmed(typed);
  // As unzip reads them: n is no, N is none.
  if (answer == "n") return ReplaceAnswer::kNo;
  if (answer == "N") return ReplaceAnswer::kNone;
  // Lower-casing waits until "N" has been tested; earlier, it would turn "keep all" into "keep
  // this one".
  const std::string word = Lower(answer);
  if (word == "y" || word == "yes") return ReplaceAnswer::kYes;
  if (word == "no") return ReplaceAnswer::kNo;
  if (word == "a" || word == "all") return ReplaceAnswer::kAll;
  if (word == "none") return ReplaceAnswer::kNone;
  if (word == "r" || word == "rename") return ReplaceAnswer::kRename;
  return ReplaceAnswer::kNoAnswer;
}

ReplaceAnswer AskToReplace(const std::string& relative, const std::atomic<bool>& stop) {
  const std::string question = std::string(kMessagePrefix) + "\"" + EscapeControls(relative) +
                               "\" was there before and differs from its entry: replace it? "
                               "[y]es, [n]o, [A]ll, [N]one, [r]ename: ";
  for (;;) {
    WriteText(Stream::kErr, question);
    std::string typed;
    // A failed read ends the loop, as asking again could repeat forever; the newline closes the
    // question's open line.
    if (!ReadTypedLine(&typed, stop)) {
      WriteText(Stream::kErr, "\n");
      return ReplaceAnswer::kNoAnswer;
    }
    const ReplaceAnswer answer = ReadReplaceAnswer(typed);
    if (answer != ReplaceAnswer::kNoAnswer) return answer;
    PrintMessage("answer y (replace it), n (keep it), A (replace it and all the others), "
                 "N (keep it and all the others) or r (keep it, and write the entry beside it)");
  }
}

}  // namespace host
