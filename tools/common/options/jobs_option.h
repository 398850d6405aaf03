#pragma once

#include <string>

// options/: what the command lines of psarc-host and psarc-pack share: the parser both read them
// with (command_line_parser.h), how many workers --jobs asks for, and the release --version
// names (version.h).
namespace host {

// Reads --jobs: a number from 1 to 1024, with no sign or other text; false otherwise.
bool ParseJobs(const std::string& text, unsigned* jobs);

}  // namespace host
