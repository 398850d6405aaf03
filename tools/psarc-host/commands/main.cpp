// psarc-host: a host for the plug-in that drives it the way a host application does, and an
// extractor in its own right. `psarc-host --help` lists the commands.

#include <CLI/CLI.hpp>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tools/common/archive/plugin_module.h"
#include "tools/common/console/console.h"
#include "tools/common/console/exit_status.h"
#include "tools/common/system/command_line.h"
#include "tools/common/system/standard_output_mode.h"
#include "tools/common/system/write_failures.h"
#include "tools/psarc-host/commands/command_guard.h"
#include "tools/psarc-host/commands/command_line.h"
#include "tools/psarc-host/commands/command_words.h"
#include "tools/psarc-host/commands/commands.h"
#include "tools/psarc-host/console/messages.h"

namespace {

// Every command, in the order the help shows them, each declaring its operands and options.
std::vector<std::unique_ptr<host::Command>> DeclareCommands(host::CommandLine& line) {
  std::vector<std::unique_ptr<host::Command>> commands;
  commands.push_back(host::InfoCommandOn(line));
  commands.push_back(host::ListCommandOn(line));
  for (auto& command : host::ExtractAndTestOn(line)) commands.push_back(std::move(command));
  commands.push_back(host::CatCommandOn(line));
  return commands;
}

// The command line goes to the command it names; each command has declared its own operands,
// options and checks.
int Run(int argc, char** argv, bool* dropped) {
  // Listings, entry bytes and messages go out exactly as they are, LF line ends on every
  // platform.
  host::UseBinaryStandardStreams();
  host::TakeFailedWritesAsErrors();
  host::CommandLine line;
  const std::vector<std::unique_ptr<host::Command>> commands = DeclareCommands(line);

  std::vector<std::string> arguments = host::Utf8Arguments(argc, argv);
  host::SpellHelpAsHelp(&arguments);
  const std::size_t at = host::OperandPosition(arguments);
  const std::string word = at < arguments.size() ? arguments[at] : "";
  if (word == "help") {
    const std::size_t topic = host::OperandPosition(arguments, at + 1);
    const std::string command = topic < arguments.size() ? arguments[topic] : "";
    if (command.empty() || host::IsCommandName(command)) return line.ShowHelp(command, host::Stream::kOut);
    host::PrintMessage("unknown command \"" + command + "\"; the commands are " + host::kCommandList);
    return host::kExitUsageOrIo;
  }
  // An archive alone, as Explorer passes one dropped on the program: extracted beside itself.
  if (!word.empty() && !host::IsCommandName(word)) {
    std::error_code no_error;
    *dropped = arguments.size() == 2 && std::filesystem::exists(std::filesystem::u8path(word), no_error);
    if (!*dropped) {
      host::PrintMessage("unknown command \"" + word + "\"; the commands are " + host::kCommandList);
      return host::kExitUsageOrIo;
    }
    line.MarkDropped();
    arguments = {arguments[0], "extract", word, host::FolderNamedAfter(word, true)};
  }
  // -h is list's human-readable sizes; with another command it asks for that command's help.
  if (!word.empty() && word != "list") {
    for (const std::string& argument : arguments) {
      if (argument == "-h") return line.ShowHelp(word, host::Stream::kOut);
    }
  }

  try {
    line.Parse(arguments);
  } catch (const CLI::CallForHelp&) {
    return line.ShowHelp(word, host::Stream::kOut);
  } catch (const CLI::ParseError& error) {
    const int exit = line.Program().exit(error);
    return exit == 0 ? host::kExitSuccess : host::kExitUsageOrIo;
  }
  if (!line.VersionAsked() && !line.NamesACommand()) {
    // "psarc-host -h" alone is a request for help, as it is everywhere else.
    return line.ShowHelp("", line.HumanFlagGiven() ? host::Stream::kOut : host::Stream::kErr);
  }
  host::Command* chosen = nullptr;
  for (const auto& command : commands) chosen = command->Chosen() ? command.get() : chosen;
  if (!line.VersionAsked() && !line.OptionsFitCommand(line.Program().get_subcommands().front())) {
    return host::kExitUsageOrIo;
  }
  if (chosen != nullptr && !chosen->Check()) return host::kExitUsageOrIo;

  PluginModule plugin;
  std::string error;
  const bool loaded = plugin.Load(line.PluginPath(), &error);
  if (line.VersionAsked()) return host::RunVersion(loaded ? &plugin : nullptr, error);
  if (!loaded) {
    host::PrintMessage(error);
    return host::kExitUsageOrIo;
  }
  return chosen->Run(plugin);
}

}  // namespace

int main(int argc, char** argv) {
  bool dropped = false;
  const int status = host::RunGuarded([&] { return Run(argc, argv, &dropped); });
  // The window Explorer opened for a dropped archive would close before its lines were read.
  if (dropped && host::ConsoleClosesWithProgram()) {
    host::PrintMessage("press a key to close");
    host::WaitForKeyPress();
  }
  return status;
}
