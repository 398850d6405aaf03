#include "tools/psarc-host/commands/command_words.h"

#include <algorithm>
#include <filesystem>

#include "tools/common/system/name_comparison.h"

namespace host {

const char kCommandList[] = "list, extract, test, cat, info";

namespace {

const char* const kCommands[] = {"list", "extract", "test", "cat", "info", "help"};

// Edits (a letter added, dropped, changed, or two side by side swapped) from `a` to `b`.
std::size_t EditDistance(const std::string& a, const std::string& b) {
  std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
  for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
  for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t changed = d[i - 1][j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1);
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, changed});
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
      }
    }
  }
  return d[a.size()][b.size()];
}

// A word that names a file by its look: a folder in it, or an extension.
bool LooksLikeAPath(const std::string& word) {
  return word.find_first_of("./\\:") != std::string::npos;
}

bool Exists(const std::string& path) {
  std::error_code no_error;
  return std::filesystem::exists(std::filesystem::u8path(path), no_error);
}

bool IsOption(const std::string& argument) { return argument.size() >= 2 && argument[0] == '-'; }

std::string Joined(const std::vector<std::string>& words) {
  std::string text;
  for (const std::string& word : words) text += (text.empty() ? "" : " ") + word;
  return text;
}

}  // namespace

bool IsCommandName(const std::string& word) {
  return word == "list" || word == "extract" || word == "test" || word == "cat" || word == "info";
}

std::string CommandNamed(const std::string& word) {
  if (word == "x" || word == "e") return "extract";
  if (word == "l") return "list";
  if (word == "t") return "test";
  return word;
}

std::string NearestCommand(const std::string& word) {
  if (LooksLikeAPath(word)) return std::string();
  // One slip in a short word, two in a longer one; a word wholly unlike is none.
  const std::size_t allowed = word.size() >= 5 ? 2 : 1;
  std::string nearest;
  std::size_t best = allowed + 1;
  for (const char* command : kCommands) {
    const std::size_t distance = EditDistance(word, command);
    if (distance < best) {
      best = distance;
      nearest = command;
    }
  }
  return nearest;
}

std::string UnknownCommandText(const std::string& word) {
  const std::string nearest = NearestCommand(word);
  return "unknown command \"" + word + "\"" +
         (nearest.empty() ? "" : " (did you mean " + nearest + "?)") + "; the commands are " +
         kCommandList;
}

WithoutCommand ReadWithoutCommand(const std::vector<std::string>& arguments, std::size_t at) {
  WithoutCommand read;
  const std::string& word = arguments[at];
  std::vector<std::string> operands;
  bool options = false;
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    if (IsOption(arguments[i])) {
      options = true;
    } else {
      operands.push_back(arguments[i]);
    }
  }
  // "A.psarc extract": the command stands later on the line.
  for (std::size_t i = at + 1; i < arguments.size(); ++i) {
    const std::string command = CommandNamed(arguments[i]);
    if (!IsCommandName(command)) continue;
    std::vector<std::string> rest(arguments.begin() + 1, arguments.end());
    rest.erase(rest.begin() + static_cast<std::ptrdiff_t>(i - 1));
    rest.insert(rest.begin() + static_cast<std::ptrdiff_t>(at - 1), command);
    read.refusal = "the command comes first: give \"" + Joined(rest) + "\", not \"" +
                   Joined(std::vector<std::string>(arguments.begin() + 1, arguments.end())) + "\"";
    return read;
  }
  // "extarct A.psarc" is a slip in the command, not a drop of two archives.
  const bool archive_like = Exists(word) || LooksLikeAPath(word);
  if (!options && archive_like) {
    // As Explorer passes the archives dropped on the program, each one alone.
    read.archives = operands;
    return read;
  }
  if (archive_like) {
    read.refusal = "\"" + word + "\" is an archive, not a command: give the command first, as in \"extract " +
                   word + "\"";
    return read;
  }
  read.refusal = UnknownCommandText(word);
  return read;
}

std::size_t OperandPosition(const std::vector<std::string>& arguments, std::size_t from) {
  for (std::size_t i = from; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (!IsOption(argument)) return i;
    // The options with a value in the next argument; "--jobs=4" and "-j4" carry their own.
    if (argument == "--plugin" || argument == "--jobs" || argument == "-j" ||
        argument == "--output" || argument == "-o" || argument == "-d" || argument == "-C") {
      ++i;
    }
  }
  return arguments.size();
}

bool UndoQuoteTrap(std::vector<std::string>* arguments, std::string* refusal) {
  if (!BackslashSeparatesFolders()) return true;
  for (std::size_t i = 1; i < arguments->size(); ++i) {
    const std::string argument = (*arguments)[i];
    const std::size_t quote = argument.find('"');
    if (quote == std::string::npos) continue;
    const std::string folder = argument.substr(0, quote);
    const std::string glued = argument.substr(quote + 1);
    // No Windows name holds a quote: one at the end, or before a space and more, is the trap.
    if (folder.empty() || glued.find('"') != std::string::npos ||
        (!glued.empty() && glued[0] != ' ' && glued[0] != '\t')) {
      *refusal = "\"" + argument + "\" holds a quote: cmd takes \\\" for a quote inside the "
                 "argument, not its end; end a quoted folder without its last \\ (\"" + folder +
                 "\") or with \\\\ (\"" + folder + "\\\\\")";
      return false;
    }
    std::vector<std::string> split = {folder + "\\"};
    std::size_t at = 0;
    while ((at = glued.find_first_not_of(" \t", at)) != std::string::npos) {
      const std::size_t end = glued.find_first_of(" \t", at);
      split.push_back(glued.substr(at, end == std::string::npos ? std::string::npos : end - at));
      at = end;
    }
    arguments->erase(arguments->begin() + static_cast<std::ptrdiff_t>(i));
    arguments->insert(arguments->begin() + static_cast<std::ptrdiff_t>(i), split.begin(),
                      split.end());
    i += split.size() - 1;
  }
  return true;
}

namespace {

// A stem of dots and spaces alone ("...psarc" gives "..") would name the folder above or this
// one, as Windows trims a name's trailing dots and spaces.
bool NamesNoFolderOfItsOwn(const std::string& stem) {
  return stem.find_first_not_of(". ") == std::string::npos;
}

}  // namespace

std::string FolderNamedAfter(const std::string& archive) {
  const std::filesystem::path path = std::filesystem::u8path(archive);
  std::filesystem::path name = path.stem();
  if (name == path.filename() || NamesNoFolderOfItsOwn(name.u8string())) {
    name = path.filename().u8string() + "_files";
  }
  return (path.parent_path() / name).u8string();
}

bool ReadsAsPattern(const std::string& folder) {
  if (BackslashSeparatesFolders() && folder.rfind("\\\\?\\", 0) == 0) return false;
  return folder.find_first_of("*?") != std::string::npos;
}

}  // namespace host
