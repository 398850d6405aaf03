/*
 * Wraps CLI11 in the steps of reading a command line: set-up, respelling help, parsing and wording
 * a refusal. SpellHelpAsHelp edits the arguments in place, so it has to run before ParseArguments.
 */
#include "tools/common/options/command_line_parser.h"

#include <cctype>

#include "tools/common/system/name_comparison.h"

namespace host {

void SetUpParser(CLI::App& parser, const std::string& help_names, const std::string& help_text) {
  // Options and commands made after this inherit it.
  parser.allow_windows_style_options(false);
  parser.set_help_flag(help_names, help_text);
}

void SpellHelpAsHelp(std::vector<std::string>* arguments, std::size_t from) {
  for (std::size_t i = from; i < arguments->size(); ++i) {
    std::string& argument = (*arguments)[i];
    // Leaves a "-?" after "--" alone, so it can still name a file.
    if (argument == "--") return;
    if (argument == "-?" || (argument == "/?" && BackslashSeparatesFolders())) argument = "--help";
  }
}

void ParseArguments(CLI::App& parser, const std::vector<std::string>& arguments) {
  // CLI11 takes the arguments last first.
  std::vector<std::string> reversed(arguments.rbegin(), arguments.rend());
  parser.parse(reversed);
}

std::string RefusalText(const CLI::ParseError& error) {
  std::string what = error.what();
  while (!what.empty() && (what.back() == '\n' || what.back() == '.')) what.pop_back();
  // The second letter tells a sentence from a name: "The" becomes "the", while "ARCHIVE" stays.
  if (what.size() > 1 && std::islower(static_cast<unsigned char>(what[1]))) {
    what[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(what[0])));
  }
  return what;
}

}  // namespace host
