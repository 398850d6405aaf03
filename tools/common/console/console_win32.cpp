#include <windows.h>

#include <cstdio>

#include "tools/common/console/console.h"
#include "tools/common/console/exit_status.h"
#include "tools/common/system/wide_text_win32.h"

namespace host {
namespace {

HANDLE Handle(Stream stream) {
  return GetStdHandle(stream == Stream::kOut ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
}
std::FILE* File(Stream stream) { return stream == Stream::kOut ? stdout : stderr; }

}  // namespace

// A console answers GetConsoleMode; a file, a pipe or the NUL device (which _isatty takes for
// a terminal) does not.
bool IsTerminal(Stream stream) {
  DWORD mode = 0;
  return GetConsoleMode(Handle(stream), &mode) != 0;
}

bool WriteText(Stream stream, const std::string& utf8) {
  std::FILE* file = File(stream);
  if (!IsTerminal(stream)) return std::fwrite(utf8.data(), 1, utf8.size(), file) == utf8.size();
  // What the C library holds goes first, so that the two stay in order.
  std::fflush(file);
  const std::wstring wide = Wide(utf8);
  const wchar_t* cursor = wide.data();
  std::size_t left = wide.size();
  while (left > 0) {
    // Consoles take limited writes; the text goes in pieces.
    DWORD piece = left > 8192 ? 8192 : static_cast<DWORD>(left);
    // A character made of two UTF-16 units stays in one piece.
    if (piece < left && IS_HIGH_SURROGATE(cursor[piece - 1])) --piece;
    DWORD written = 0;
    if (!WriteConsoleW(Handle(stream), cursor, piece, &written, nullptr) || written == 0) {
      return false;
    }
    cursor += written;
    left -= written;
  }
  return true;
}

bool WriteBytes(Stream stream, const void* bytes, std::size_t length) {
  if (std::fflush(File(stream)) != 0) return false;
  const auto* cursor = static_cast<const char*>(bytes);
  while (length > 0) {
    // WriteFile takes 32-bit counts; large spans go in pieces.
    const DWORD piece = length > (1u << 30) ? (1u << 30) : static_cast<DWORD>(length);
    DWORD written = 0;
    if (!WriteFile(Handle(stream), cursor, piece, &written, nullptr) || written == 0) return false;
    cursor += written;
    length -= written;
  }
  return true;
}

// A pipe whose reader closed its end: "the pipe is being closed", "has been ended", or (Wine,
// over a Linux pipe) "not connected".
bool LastWriteFoundNoReader() {
  const DWORD error = GetLastError();
  return error == ERROR_NO_DATA || error == ERROR_BROKEN_PIPE || error == ERROR_PIPE_NOT_CONNECTED;
}

void EndWithoutReader() { ExitProcess(kExitReaderGone); }

unsigned TerminalColumns(Stream stream) {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!GetConsoleScreenBufferInfo(Handle(stream), &info)) return 0;
  return static_cast<unsigned>(info.srWindow.Right - info.srWindow.Left + 1);
}

// A console may accept ENABLE_VIRTUAL_TERMINAL_PROCESSING and still show the sequences as text
// (Wine's does), and nothing tells the two apart; lines are redrawn with spaces instead, which
// every console shows alike.
bool TerminalTakesSequences(Stream) { return false; }

bool InputIsTerminal() {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode) != 0;
}

bool ReadTypedLine(std::string* line, const std::atomic<bool>& stop) {
  const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  line->clear();
  std::wstring typed;
  for (;;) {
    // Ctrl-C goes to the console's handler thread, not to this read: `stop` is looked at while
    // nothing is typed.
    const DWORD ready = WaitForSingleObject(input, 100);
    if (stop) return false;
    if (ready == WAIT_TIMEOUT) continue;
    if (ready != WAIT_OBJECT_0) return false;
    wchar_t buffer[256];
    DWORD read = 0;
    if (!ReadConsoleW(input, buffer, 256, &read, nullptr)) return false;
    if (stop) return false;
    typed.append(buffer, read);
    // Ctrl-Z at the start of a line is a console's end of input.
    if (!typed.empty() && typed[0] == L'\x1a') return false;
    const std::size_t end = typed.find(L'\n');
    if (end == std::wstring::npos) continue;
    typed.resize(end);
    if (!typed.empty() && typed.back() == L'\r') typed.pop_back();
    *line = Utf8(typed);
    return true;
  }
}

bool ConsoleClosesWithProgram() {
  DWORD processes[2] = {};
  DWORD mode = 0;
  return GetConsoleProcessList(processes, 2) == 1 &&
         GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode) != 0;
}

void WaitForKeyPress() {
  const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  // Keys pressed while the program ran do not count.
  FlushConsoleInputBuffer(input);
  INPUT_RECORD record{};
  DWORD read = 0;
  while (ReadConsoleInputW(input, &record, 1, &read) && read == 1) {
    if (record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown) return;
  }
}

}  // namespace host
