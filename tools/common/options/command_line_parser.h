#pragma once

#include <CLI/CLI.hpp>
#include <cstddef>
#include <string>
#include <vector>

// The parser psarc-host and psarc-pack both read their command lines with: CLI11, set up alike,
// help taken as people spell it, and CLI11's refusals told in the programs' own words.
namespace host {

// `parser` as both programs read a line: a path such as /data/a.psarc is an operand, never a
// Windows-style option; `help_names` ("--help", "-h,--help") ask for the program's help, which
// its page describes as `help_text`.
void SetUpParser(CLI::App& parser, const std::string& help_names, const std::string& help_text);

// "-?", and where '\' separates folders also "/?", become "--help", from `from` on; what
// follows a "--" is an operand as it is.
void SpellHelpAsHelp(std::vector<std::string>* arguments, std::size_t from);

// Parses `arguments`, the program's name not among them; CLI11's exceptions (CallForHelp,
// ParseError) go to the caller.
void ParseArguments(CLI::App& parser, const std::vector<std::string>& arguments);

// What CLI11 refused, to follow "program: ": without its closing period, and a sentence's first
// letter in lower case ("the following argument..."); a name such as ARCHIVE keeps its letters.
std::string RefusalText(const CLI::ParseError& error);

}  // namespace host
