#pragma once

#include <CLI/CLI.hpp>
#include <string>
#include <vector>

// The help psarc-host prints: the page of every command, kept by the command-line parser, and
// each command's own, its form, what it does and the options it takes.
namespace host {

// How patterns select entries, for the commands that take them.
extern const char kPatternHelp[];

// An option that only some commands take; it may stand before or after the command.
struct CommandOption {
  CLI::Option* option;
  std::vector<const CLI::App*> commands;
};

bool TakesOption(const CommandOption& entry, const CLI::App* command);

// `form`: the command's usage after "psarc-host ", such as "cat ARCHIVE ENTRY".
std::string CommandHelp(const CLI::App& app, const CLI::App& command, const std::string& form,
                        const std::vector<CommandOption>& options);

}  // namespace host
