#pragma once

#include <cstddef>
#include <string>
#include <vector>

// The words of a command line that are read apart from its options: the command among the
// options that may stand before it (as 7-Zip's letters too), a slip in it, archives given
// without one, cmd's quoting trap, the folder an archive is extracted into when no DIR is
// given, and a pattern given where DIR stands.
namespace host {

// "list, extract, test, cat, info", as a message names them.
extern const char kCommandList[];
bool IsCommandName(const std::string& word);
// The command a word names: itself, or for 7-Zip's letters x and e "extract", l "list", t
// "test". Any other word comes back as it is.
std::string CommandNamed(const std::string& word);

// The command `word` was most likely meant to be ("extarct", "lsit"), or empty when none is
// near enough.
std::string NearestCommand(const std::string& word);
// "unknown command "W"; ..." with the nearest command, if any, and the commands.
std::string UnknownCommandText(const std::string& word);

// What a command line asks for whose first operand, at `at`, names no command.
struct WithoutCommand {
  std::vector<std::string> archives;  // archives given alone (dropped): each extracted
  std::string refusal;                // or why the line is refused, told as it is
};
WithoutCommand ReadWithoutCommand(const std::vector<std::string>& arguments, std::size_t at);

// cmd reads "\"" as a quote within the argument: "C:\Out Dir\" reaches the program as
// C:\Out Dir", with whatever followed glued on (C:\Out Dir" *.xml). Where '\' separates
// folders, such an argument is taken back as the folder it names with its separator, and what
// the trap glued on as arguments of their own; one that cannot be read so is refused, `refusal`
// naming the trap and the fix. Elsewhere '"' is a character like any other.
bool UndoQuoteTrap(std::vector<std::string>* arguments, std::string* refusal);

// The position of the first argument after the program's name that is neither an option nor
// the value of one (--plugin PATH, --jobs N); arguments.size() when there is none.
std::size_t OperandPosition(const std::vector<std::string>& arguments, std::size_t from = 1);

// The folder named after the archive, beside it: its name without the extension
// ("dlc/toolkit.psarc" -> "dlc/toolkit"), or "<name>_files" when that would be the archive's
// own name.
std::string FolderNamedAfter(const std::string& archive);

// Whether extract's DIR as typed reads as a pattern ("extract A *.xml", where tar takes names
// after the archive): it holds '*' or '?'. Where '\' separates folders, a "\\?\" path ("\\?\UNC\"
// too) is a path whatever it holds, its '?' being the system's mark of a path taken as it is.
bool ReadsAsPattern(const std::string& folder);

}  // namespace host
