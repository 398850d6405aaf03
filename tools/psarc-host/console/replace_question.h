#pragma once

#include <atomic>
#include <string>

// The question extract asks on the terminal about a file that was in DIR before the run and
// differs from its entry, answered as unzip's is: y, n, A, N, r.
namespace host {

enum class ReplaceAnswer {
  kYes,     // replace it
  kNo,      // keep it
  kAll,     // replace it and every other such file
  kNone,    // keep it and every other such file
  kRename,  // keep it, and write the entry beside it under a numbered name
  kNoAnswer,  // the input ended, or the run was stopped, before an answer came
};

// The answer a typed line gives: a letter (y, n, A or a, N, r) or a word (yes, no, all, none,
// rename; any letter case); kNoAnswer for anything else.
ReplaceAnswer ReadReplaceAnswer(const std::string& typed);

// Asks on standard error about the file at `relative` and reads the answer from the terminal,
// asking again until one is given.
ReplaceAnswer AskToReplace(const std::string& relative, const std::atomic<bool>& stop);

}  // namespace host
