// psarc-host: a host for the plug-in that drives it the way a host application does, and an
// extractor in its own right. `psarc-host --help` lists the commands.

#include <CLI/CLI.hpp>
#include <memory>
#include <string>
#include <vector>

#include "tools/common/archive/plugin_module.h"
#include "tools/common/console/console.h"
#include "tools/common/console/exit_status.h"
#include "tools/common/options/command_line_parser.h"
#include "tools/common/system/command_line.h"
#include "tools/common/system/standard_output_mode.h"
#include "tools/common/system/write_failures.h"
#include "tools/psarc-host/commands/command_guard.h"
#include "tools/psarc-host/commands/command_line.h"
#include "tools/psarc-host/commands/command_words.h"
#include "tools/psarc-host/commands/commands.h"
#include "tools/psarc-host/console/messages.h"
#include "tools/psarc-host/console/standard_output.h"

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

// "help" alone, or "help COMMAND".
int ShowAskedHelp(const host::CommandLine& line, const std::vector<std::string>& arguments,
                  std::size_t at) {
  const std::size_t topic = host::OperandPosition(arguments, at + 1);
  const std::string command = topic < arguments.size() ? host::CommandNamed(arguments[topic]) : "";
  if (command.empty() || host::IsCommandName(command)) return line.ShowHelp(command, host::Stream::kOut);
  host::PrintMessage(host::UnknownCommandText(command));
  return host::kExitUsageOrIo;
}

// As Explorer passes archives dropped on the program: each extracted beside itself.
int ExtractDropped(const host::CommandLine& line, const std::vector<std::string>& archives) {
  PluginModule plugin;
  std::string error;
  if (!plugin.Load(line.PluginPath(), &error)) {
    host::PrintMessage(error);
    return host::kExitUsageOrIo;
  }
  return host::RunDropped(plugin, archives);
}

// The command line goes to the command it names; each command has declared its own operands,
// options and checks. `wait_for_key`: the window closes with the program, and what it showed
// must stay until a key is pressed (a drop on the program, a start with nothing to do).
int Run(int argc, char** argv, bool* wait_for_key) {
  // Listings, entry bytes and messages go out exactly as they are, LF line ends on every
  // platform.
  host::UseBinaryStandardStreams();
  host::TakeFailedWritesAsErrors();
  host::CommandLine line;
  const std::vector<std::unique_ptr<host::Command>> commands = DeclareCommands(line);

  std::vector<std::string> arguments = host::Utf8Arguments(argc, argv);
  if (arguments.size() <= 1) {
    // Started with nothing to do, as a double-click starts it: the help, to be read.
    *wait_for_key = host::ConsoleClosesWithProgram();
    return line.ShowHelp("", *wait_for_key ? host::Stream::kOut : host::Stream::kErr);
  }
  std::string refusal;
  if (!host::UndoQuoteTrap(&arguments, &refusal)) {
    host::PrintMessage(refusal);
    return host::kExitUsageOrIo;
  }
  host::SpellHelpAsHelp(&arguments, 1);
  const std::size_t at = host::OperandPosition(arguments);
  if (at < arguments.size()) arguments[at] = host::CommandNamed(arguments[at]);
  const std::string word = at < arguments.size() ? arguments[at] : "";
  if (word == "help") return ShowAskedHelp(line, arguments, at);
  if (!word.empty() && !host::IsCommandName(word)) {
    const host::WithoutCommand read = host::ReadWithoutCommand(arguments, at);
    if (read.archives.empty()) {
      host::PrintMessage(read.refusal);
      return host::kExitUsageOrIo;
    }
    *wait_for_key = host::ConsoleClosesWithProgram();
    return ExtractDropped(line, read.archives);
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
    return line.Refuse(error, word);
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
  const bool loaded = plugin.Load(line.PluginPath(), &refusal);
  if (line.VersionAsked()) return host::RunVersion(loaded ? &plugin : nullptr, refusal);
  if (!loaded) {
    host::PrintMessage(refusal);
    return host::kExitUsageOrIo;
  }
  return chosen->Run(plugin);
}

}  // namespace

int main(int argc, char** argv) {
  bool wait_for_key = false;
  const int status = host::RunGuarded([&] { return Run(argc, argv, &wait_for_key); });
  // `| head` took what it wanted; what was under way is cleaned up by now.
  if (host::OutputReaderGone()) host::EndWithoutReader();
  // The window Explorer opened would close before its lines were read.
  if (wait_for_key) {
    host::PrintMessage("press a key to close");
    host::WaitForKeyPress();
  }
  return status;
}
