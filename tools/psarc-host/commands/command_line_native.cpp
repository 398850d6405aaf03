#include "tools/psarc-host/commands/command_line.h"

namespace host {

// Linux hands arguments over as the bytes that were typed: names are bytes there too.
std::vector<std::string> Utf8Arguments(int argc, char** argv) {
  return std::vector<std::string>(argv, argv + argc);
}

}  // namespace host
