#pragma once

#include <CLI/CLI.hpp>
#include <string>
#include <utility>
#include <vector>

#include "tools/common/console/console.h"
#include "tools/common/archive/plugin_module.h"
#include "tools/psarc-host/commands/command_help.h"

// psarc-host's command line: the program's own options (--plugin, --version, --help) and the
// commands, each of which declares its operands and the options it takes beside its own code.
// Every option belongs to the program, so that it may stand before the command or after it;
// each is taken only by the commands that declared it.
namespace host {

class CommandLine {
 public:
  CommandLine();
  CommandLine(const CommandLine&) = delete;
  CommandLine& operator=(const CommandLine&) = delete;

  // Where the commands' options go.
  CLI::App& Program() { return app_; }
  // A command; `form` is its usage after "psarc-host " ("cat ARCHIVE ENTRY"), for its help.
  CLI::App* AddCommand(const std::string& name, const std::string& description,
                       const std::string& form);
  // `option`, of the program, is taken by `commands` alone.
  void TakenBy(CLI::Option* option, std::vector<const CLI::App*> commands);

  // Parses the arguments, the program's name first; the exceptions are CLI11's (CallForHelp,
  // ParseError).
  void Parse(const std::vector<std::string>& arguments);
  // Tells what the parser refused, in the form of every message, with where the command's (or
  // the program's) form is shown; returns the exit status.
  int Refuse(const CLI::ParseError& error, const std::string& command) const;
  // False, told, when an option was given with a command that does not take it.
  bool OptionsFitCommand(const CLI::App* command) const;

  // The page of every command, or `command`'s own; on standard output it is an answer (status
  // 0), on standard error the answer to a command line that named nothing to do (status 1).
  int ShowHelp(const std::string& command, Stream stream) const;

  const std::string& PluginPath() const { return plugin_path_; }
  bool VersionAsked() const { return show_version_; }
  // Whether a command was given; "psarc-host -h" alone asks for help.
  bool NamesACommand() const { return !app_.get_subcommands().empty(); }
  bool HumanFlagGiven() const;

 private:
  CLI::App app_;
  std::string plugin_path_;
  bool show_version_ = false;
  std::vector<CommandOption> options_;
  std::vector<std::pair<const CLI::App*, std::string>> forms_;
};

// A command as the line routes to it: its checks of what it was given, then its run.
class Command {
 public:
  explicit Command(const CLI::App* command) : command_(command) {}
  Command(const Command&) = delete;
  Command& operator=(const Command&) = delete;
  virtual ~Command() = default;

  bool Chosen() const { return command_->parsed(); }
  // After parsing, before the plug-in is loaded: false, told, when what was given does not fit.
  virtual bool Check() { return true; }
  virtual int Run(const PluginModule& plugin) = 0;

 private:
  const CLI::App* command_;
};

}  // namespace host
