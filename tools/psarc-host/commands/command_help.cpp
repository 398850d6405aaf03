/*
 * Builds the help page of a single command from the parser's own option objects, so names and
 * descriptions are kept in one place. CommandHelp picks the options through TakesOption.
 */
#include "tools/psarc-host/commands/command_help.h"

namespace host {

const char kPatternHelp[] =
    "PATTERN (extract, test, list):\n"
    "  with no /   the last part of a name at any depth: *.xml selects every XML file\n"
    "  with a /    the whole name; * and ? within a folder, ** across folders:\n"
    "              songs/arr/*.xml, **/arr/*.xml\n"
    "  #N          the entry at index N (as cat takes it)\n"
    "  ./PATTERN   anchored at the top: ./*.xml; also reaches a name that itself begins\n"
    "              with #: ./#1.txt\n"
    "Entry 0, the names block, is extracted and tested only when named: NamesBlock.bin or #0.\n"
    "On Windows \\ separates folders as / does, and letter case is ignored.";

// Commands are compared by address, so `command` must be the parser's own object, not a copy.
bool TakesOption(const CommandOption& entry, const CLI::App* command) {
  for (const CLI::App* taker : entry.commands) {
    if (taker == command) return true;
  }
  return false;
}

// One command's help: its form, what it does, the options it takes and, where it takes
// patterns, how they select.
std::string CommandHelp(const CLI::App& app, const CLI::App& command, const std::string& form,
                        const std::vector<CommandOption>& options) {
  std::string text = "Usage: psarc-host " + form + "\n" + command.get_description() + "\n\nOptions:\n";
  // Every command takes --plugin, so it is put first here without a look at `options`. get_option
  // throws if the program has no such option.
  std::vector<const CLI::Option*> taken = {app.get_option("--plugin")};
  for (const CommandOption& entry : options) {
    if (TakesOption(entry, &command)) taken.push_back(entry.option);
  }
  for (const CLI::Option* option : taken) {
    std::string name = "  " + option->get_name(false, true);
    if (!option->get_type_name().empty()) name += " " + option->get_type_name();
    // Pads to 26 columns so that descriptions line up: a name of 10 characters gets 16 spaces. A
    // longer one is kept whole.
    if (name.size() < 26) name.resize(26, ' ');
    text += name + " " + option->get_description() + "\n";
  }
  if (form.find("PATTERN") != std::string::npos) text += std::string("\n") + kPatternHelp + "\n";
  return text;
}

}  // namespace host
