#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>

#include "tools/common/console/console.h"

namespace host {
namespace {

int Descriptor(Stream stream) { return stream == Stream::kOut ? STDOUT_FILENO : STDERR_FILENO; }
std::FILE* File(Stream stream) { return stream == Stream::kOut ? stdout : stderr; }

}  // namespace

bool IsTerminal(Stream stream) { return isatty(Descriptor(stream)) == 1; }

bool WriteText(Stream stream, const std::string& utf8) {
  return std::fwrite(utf8.data(), 1, utf8.size(), File(stream)) == utf8.size();
}

unsigned TerminalColumns(Stream stream) {
  struct winsize size {};
  if (ioctl(Descriptor(stream), TIOCGWINSZ, &size) != 0) return 0;
  return size.ws_col;
}

// Terminals on Linux all take them.
bool TerminalTakesSequences(Stream stream) { return IsTerminal(stream); }

bool ConsoleClosesWithProgram() { return false; }

void WaitForKeyPress() {}

}  // namespace host
