#pragma once

#include <cstddef>
#include <string>
#include <vector>

// The words of a command line that are read apart from its options: the command among the
// options that may stand before it, help as people spell it, the folder an archive is extracted
// into when no DIR is given, and a pattern given where DIR stands.
namespace host {

// "list, extract, test, cat, info", as a message names them.
extern const char kCommandList[];
bool IsCommandName(const std::string& word);

// The position of the first argument after the program's name that is neither an option nor
// the value of one (--plugin PATH, --jobs N); arguments.size() when there is none.
std::size_t OperandPosition(const std::vector<std::string>& arguments, std::size_t from = 1);

// "-?", and where '\' separates folders also "/?", become "--help".
void SpellHelpAsHelp(std::vector<std::string>* arguments);

// The folder named after the archive: its name without the extension ("toolkit.psarc" ->
// "toolkit"), or "<name>_files" when that would be the archive's own name. `beside`: in the
// archive's folder (an archive dropped on the program); otherwise in the current folder.
std::string FolderNamedAfter(const std::string& archive, bool beside);

// Whether extract's DIR as typed reads as a pattern ("extract A *.xml", where tar takes names
// after the archive): it holds '*' or '?'. Where '\' separates folders, a "\\?\" path ("\\?\UNC\"
// too) is a path whatever it holds, its '?' being the system's mark of a path taken as it is.
bool ReadsAsPattern(const std::string& folder);

}  // namespace host
