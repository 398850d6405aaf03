#include "tools/psarc-host/commands/command_words.h"

#include <filesystem>

#include "tools/common/system/name_comparison.h"

namespace host {

const char kCommandList[] = "list, extract, test, cat, info";

bool IsCommandName(const std::string& word) {
  return word == "list" || word == "extract" || word == "test" || word == "cat" || word == "info";
}

std::size_t OperandPosition(const std::vector<std::string>& arguments, std::size_t from) {
  for (std::size_t i = from; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (argument.size() < 2 || argument[0] != '-') return i;
    // The options with a value in the next argument; "--jobs=4" and "-j4" carry their own.
    if (argument == "--plugin" || argument == "--jobs" || argument == "-j") ++i;
  }
  return arguments.size();
}

void SpellHelpAsHelp(std::vector<std::string>* arguments) {
  for (std::size_t i = 1; i < arguments->size(); ++i) {
    std::string& argument = (*arguments)[i];
    if (argument == "-?" || (argument == "/?" && BackslashSeparatesFolders())) argument = "--help";
  }
}

namespace {

// A stem of dots and spaces alone ("...psarc" gives "..") would name the folder above or this
// one, as Windows trims a name's trailing dots and spaces.
bool NamesNoFolderOfItsOwn(const std::string& stem) {
  return stem.find_first_not_of(". ") == std::string::npos;
}

}  // namespace

std::string FolderNamedAfter(const std::string& archive, bool beside) {
  const std::filesystem::path path = std::filesystem::u8path(archive);
  std::filesystem::path name = path.stem();
  if (name == path.filename() || NamesNoFolderOfItsOwn(name.u8string())) {
    name = path.filename().u8string() + "_files";
  }
  return (beside ? path.parent_path() / name : name).u8string();
}

bool ReadsAsPattern(const std::string& folder) {
  if (BackslashSeparatesFolders() && folder.rfind("\\\\?\\", 0) == 0) return false;
  return folder.find_first_of("*?") != std::string::npos;
}

}  // namespace host
