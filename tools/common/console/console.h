#pragma once

// console/: what the user reads: the terminal and standard streams, names shown safely, sizes,
// the progress bar and the exit statuses.

#include <atomic>
#include <cstddef>
#include <string>

// Standard output and standard error as the user sees them: whether each is a terminal, how
// wide that terminal is, and text written so that it shows as the characters it holds.
namespace host {

enum class Stream { kOut, kErr };

// True when the stream is a terminal (a console on Windows), not a file, a pipe or a device.
bool IsTerminal(Stream stream);

// Writes UTF-8 text. On a Windows console it goes in as UTF-16, so that every character shows
// whatever the console's code page; anywhere else the bytes go out unchanged, so that output
// redirected to a file or a pipe stays UTF-8. False when not all of it was written.
bool WriteText(Stream stream, const std::string& utf8);

// Writes bytes as they are, after what the C library holds for the stream. On Windows they go
// to the system itself: its C library, on a write to a pipe whose reader is gone, leaves no
// system error behind to tell why. False when not all of them were written.
bool WriteBytes(Stream stream, const void* bytes, std::size_t length);

// True when the write that just failed found no reader: standard output is a pipe whose reader
// went away. Asked at once, before another call can change the system's last error.
bool LastWriteFoundNoReader();
// Ends the process, saying nothing, as programs end whose output's reader went away (tar, ls
// under `| head`): natively by SIGPIPE, on Windows with status kExitReaderGone. The caller has
// cleaned up what it had under way first.
[[noreturn]] void EndWithoutReader();

// The terminal's width in columns; 0 when the stream is no terminal or does not say.
unsigned TerminalColumns(Stream stream);

// True when the terminal takes erase sequences (ESC [ K) rather than show them as text.
bool TerminalTakesSequences(Stream stream);

// True when standard input is a terminal (a console on Windows) that a question can be
// answered on.
bool InputIsTerminal();
// One line typed on the terminal, in UTF-8 and without its line end. False at the input's end,
// or when `stop` is set while it waits.
bool ReadTypedLine(std::string* line, const std::atomic<bool>& stop);

// True when the console window closes as the program ends: it belongs to no other process (as
// when Explorer starts the program for an archive dropped on it) and its keyboard is standard
// input. Natively never: a terminal outlives the program. (Wine gives a program run in a Linux
// terminal a console of its own as well.)
bool ConsoleClosesWithProgram();
// Waits until a key is pressed on the console.
void WaitForKeyPress();

}  // namespace host
