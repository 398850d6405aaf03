#pragma once

#include <string>
#include <vector>

// The program's arguments in UTF-8, the host's one text form inside. On Windows they are taken
// from the UTF-16 command line, since argv arrives in the ANSI code page, which cannot hold
// every name a path may have.
namespace host {

std::vector<std::string> Utf8Arguments(int argc, char** argv);

}  // namespace host
