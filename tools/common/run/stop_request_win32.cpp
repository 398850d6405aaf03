#include <windows.h>

#include "tools/common/run/stop_request.h"

namespace host {
namespace {

// Set once the run has cleaned up: a closing console ends the process as soon as the handler
// returns, so the handler waits for it.
HANDLE cleaned_up = nullptr;
// Windows gives a closing console about five seconds before it ends the process.
constexpr DWORD kCloseWaitMilliseconds = 4000;

}  // namespace

// Runs on a thread of its own. A second Ctrl-C goes on to the default handler, which ends the
// process.
BOOL WINAPI OnConsoleEvent(DWORD event) {
  const bool again = StopRequest::Interrupted();
  StopRequest::AskFromOutside();
  if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) return again ? FALSE : TRUE;
  if (cleaned_up != nullptr) WaitForSingleObject(cleaned_up, kCloseWaitMilliseconds);
  return TRUE;
}

void StopRequest::Listen() {
  cleaned_up = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

void StopRequest::StopListening() {
  SetConsoleCtrlHandler(OnConsoleEvent, FALSE);
  if (cleaned_up == nullptr) return;
  SetEvent(cleaned_up);
  CloseHandle(cleaned_up);
  cleaned_up = nullptr;
}

}  // namespace host
