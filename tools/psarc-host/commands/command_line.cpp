/*
 * Sets up the parser for the whole program and answers questions about what it read. AddCommand
 * and TakenBy come before Parse, since they register the commands and note which options belong to
 * which. After it, OptionsFitCommand checks the given options against the chosen command, while
 * Refuse and ShowHelp turn a parse error or a request for help into text and an exit status.
 */
#include "tools/psarc-host/commands/command_line.h"

#include "tools/common/console/exit_status.h"
#include "tools/common/options/command_line_parser.h"
#include "tools/psarc-host/console/messages.h"
#include "tools/psarc-host/console/standard_output.h"

namespace host {

CommandLine::CommandLine()
    : app_("Lists, tests and extracts PSARC archives through the psarc plug-in.\n"
           "Exit status: 0 success; 1 usage or I/O error; 2 not recognised; 3 the plug-in "
           "cannot read the archive or an entry; 4 memory could not be obtained (by the plug-in or by psarc-host); "
           "130 interrupted; 141 standard output's reader went away (by SIGPIPE natively).",
           "psarc-host"),
      plugin_path_(PluginModule::DefaultPath()) {
  // -h is list's human-readable sizes.
  SetUpParser(app_, "--help", "print this help and exit");
  // Every option belongs to the program, so that it may come before the command or after it.
  app_.fallthrough();
  // No command at all is accepted, as --version and archives given alone come without one; a
  // second command is refused.
  app_.require_subcommand(0, 1);
  app_.footer(std::string(kPatternHelp) +
              "\n\npsarc-host help COMMAND (or COMMAND --help) shows one command's help; 7-Zip's x, "
              "e, l and t are extract, extract, list and test. Archives given alone (dropped on "
              "the program) are each extracted into a folder named after it, beside it.");
  app_.add_option("--plugin", plugin_path_, "the plug-in module to load (default: beside psarc-host, else the installed one)")
      ->type_name("PATH");
  app_.add_flag("--version", show_version_, "print the host's version and the plug-in's");
}

CLI::App* CommandLine::AddCommand(const std::string& name, const std::string& description,
                                  const std::string& form) {
  CLI::App* command = app_.add_subcommand(name, description);
  forms_.emplace_back(command, form);
  return command;
}

// The parser itself accepts the option with any command; this note is what ties it to some. An
// option not noted here passes OptionsFitCommand with every command.
void CommandLine::TakenBy(CLI::Option* option, std::vector<const CLI::App*> commands) {
  options_.push_back({option, std::move(commands)});
}

void CommandLine::Parse(const std::vector<std::string>& arguments) {
  // The first argument is the program's name, which the parser must not see. An empty list has
  // none to skip, and begin() + 1 would then step past its end.
  if (arguments.empty()) return;
  ParseArguments(app_, std::vector<std::string>(arguments.begin() + 1, arguments.end()));
}

int CommandLine::Refuse(const CLI::ParseError& error, const std::string& command) const {
  // CLI11 also throws for a request for help, with exit code 0; that is no refusal, so nothing is
  // told.
  if (error.get_exit_code() == 0) return kExitSuccess;
  const std::string where = command.empty() ? "\"psarc-host --help\" lists the commands and options"
                                            : "\"psarc-host help " + command + "\" shows its form";
  PrintMessage(RefusalText(error) + "; " + where);
  return kExitUsageOrIo;
}

bool CommandLine::OptionsFitCommand(const CLI::App* command) const {
  for (const CommandOption& entry : options_) {
    // Only options that were given count: --overwrite is noted for extract alone, so it is refused
    // with test.
    if (entry.option->count() == 0 || TakesOption(entry, command)) continue;
    PrintMessage(entry.option->get_name() + " is not an option of " + command->get_name());
    return false;
  }
  return true;
}

int CommandLine::ShowHelp(const std::string& command, Stream stream) const {
  // The general page stands unless a command's name matches, so an empty or unknown name shows
  // that page.
  std::string text = app_.help("", CLI::AppFormatMode::All);
  for (const auto& [subcommand, form] : forms_) {
    if (subcommand->get_name() == command) text = CommandHelp(app_, *subcommand, form, options_);
  }
  WriteText(stream, text);
  // Help on standard output was asked for and succeeds; on another stream it goes with a usage
  // error.
  return stream == Stream::kOut ? FinishOutput(kExitSuccess) : kExitUsageOrIo;
}

bool CommandLine::HumanFlagGiven() const {
  // Gives null, not an exception, where no -h is registered.
  const CLI::Option* human = app_.get_option_no_throw("-h");
  return human != nullptr && human->count() > 0;
}

}  // namespace host
