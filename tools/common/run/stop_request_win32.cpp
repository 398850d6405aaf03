#include <windows.h>

#include <atomic>

#include "tools/common/console/exit_status.h"
#include "tools/common/run/stop_request.h"

namespace host {
namespace {

// Whether a run listens now; outside a run a Ctrl-C ends the process at once.
std::atomic<bool> listening{false};
// The run took its one Ctrl-C or Ctrl-Break: the next one ends the process.
std::atomic<bool> taken{false};
// Set once the run has cleaned up: a closing console ends the process as soon as the handler
// returns, so the handler waits for it. Made once and never closed, as the handler may wait on it
// while a run ends.
std::atomic<HANDLE> cleaned_up{nullptr};
// Windows gives a closing console about five seconds before it ends the process.
constexpr DWORD kCloseWaitMilliseconds = 4000;

// In place of the system's default handler, which under Wine exits 0. As after a signal's default
// action natively, nothing is cleaned up and no module's detach runs; what is left behind is
// swept by the next run.
[[noreturn]] void EndAtOnce() {
  TerminateProcess(GetCurrentProcess(), kExitInterrupted);
  // Ending the current process does not come back; were it to, this thread never runs on.
  for (;;) Sleep(INFINITE);
}

// Runs on a thread of its own, for the whole life of the process.
BOOL WINAPI OnConsoleEvent(DWORD event) {
  if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) {
    if (!listening || taken.exchange(true)) EndAtOnce();
    StopRequest::AskFromOutside();
    return TRUE;
  }
  // A closing console, a logoff or a shutdown end the process after the last handler returns.
  if (!listening) return FALSE;
  StopRequest::AskFromOutside();
  const HANDLE cleaned = cleaned_up;
  if (cleaned != nullptr) WaitForSingleObject(cleaned, kCloseWaitMilliseconds);
  return TRUE;
}

// Before the C++ run-time and any static initialisation: a Ctrl-C that comes before the program
// has started must not find the default handler, so that a stopped process never says success.
void NTAPI ListenFromTheStart(PVOID, DWORD reason, PVOID) {
  if (reason == DLL_PROCESS_ATTACH) SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

// The loader calls the callbacks of the .CRT$XL* sections in name order, after the run-time's
// own in .CRT$XLC.
__attribute__((used, section(".CRT$XLP"))) const PIMAGE_TLS_CALLBACK
    psarc_listen_from_the_start = ListenFromTheStart;

}  // namespace

void StopRequest::Listen() {
  taken = false;
  if (cleaned_up == nullptr) cleaned_up = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (cleaned_up != nullptr) ResetEvent(cleaned_up);
  listening = true;
}

void StopRequest::StopListening() {
  listening = false;
  if (cleaned_up != nullptr) SetEvent(cleaned_up);
}

}  // namespace host
