#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "tools/common/console/console.h"
#include "tools/common/console/exit_status.h"

namespace host {
namespace {

int Descriptor(Stream stream) { return stream == Stream::kOut ? STDOUT_FILENO : STDERR_FILENO; }
std::FILE* File(Stream stream) { return stream == Stream::kOut ? stdout : stderr; }

}  // namespace

bool IsTerminal(Stream stream) { return isatty(Descriptor(stream)) == 1; }

bool WriteText(Stream stream, const std::string& utf8) {
  return std::fwrite(utf8.data(), 1, utf8.size(), File(stream)) == utf8.size();
}

bool WriteBytes(Stream stream, const void* bytes, std::size_t length) {
  return std::fwrite(bytes, 1, length, File(stream)) == length;
}

bool LastWriteFoundNoReader() { return errno == EPIPE; }

void EndWithoutReader() {
  // SIGPIPE was ignored so that the run could clean up; now it ends the process as it would
  // have at the first write.
  signal(SIGPIPE, SIG_DFL);
  sigset_t pipe_only;
  sigemptyset(&pipe_only);
  sigaddset(&pipe_only, SIGPIPE);
  pthread_sigmask(SIG_UNBLOCK, &pipe_only, nullptr);
  raise(SIGPIPE);
  std::_Exit(kExitReaderGone);
}

unsigned TerminalColumns(Stream stream) {
  struct winsize size {};
  if (ioctl(Descriptor(stream), TIOCGWINSZ, &size) != 0) return 0;
  return size.ws_col;
}

// Terminals on Linux all take them.
bool TerminalTakesSequences(Stream stream) { return IsTerminal(stream); }

bool InputIsTerminal() { return isatty(STDIN_FILENO) == 1; }

bool ReadTypedLine(std::string* line, const std::atomic<bool>& stop) {
  line->clear();
  for (;;) {
    // A signal goes to any thread, so the wait cannot count on being interrupted: it looks at
    // `stop` ten times a second.
    pollfd input{STDIN_FILENO, POLLIN, 0};
    const int ready = poll(&input, 1, 100);
    if (stop) return false;
    if (ready == 0 || (ready < 0 && errno == EINTR)) continue;
    if (ready < 0) return false;
    char c = 0;
    const ssize_t got = read(STDIN_FILENO, &c, 1);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    if (c == '\n') return true;
    if (c != '\r') *line += c;
  }
}

bool ConsoleClosesWithProgram() { return false; }

void WaitForKeyPress() {}

}  // namespace host
