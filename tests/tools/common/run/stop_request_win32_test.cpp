// Console events while extract runs, each pair in a child process of its own: the first Ctrl-C
// or Ctrl-Break asks the run to stop, and the next one ends the process at once, as a user who
// asks again during the clean-up means it. A console runs the process's handlers on a thread
// of the process through kernel32's CtrlRoutine; the test starts that thread itself, as Wine's
// console sends no event to a program that has none.

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "tools/common/run/stop_request.h"

namespace {

// Runs the process's console handlers for `event` as the system does, and waits for them.
void Deliver(DWORD event) {
  const auto dispatch = reinterpret_cast<LPTHREAD_START_ROUTINE>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "CtrlRoutine")));
  if (dispatch == nullptr) std::_Exit(100);
  HANDLE thread = CreateThread(nullptr, 0, dispatch,
                               reinterpret_cast<void*>(static_cast<DWORD_PTR>(event)), 0, nullptr);
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
}

struct EventPair {
  DWORD first;
  DWORD second;
};

// Listens and takes `pair.first`; says so once the run was asked to stop and the process lives
// on, then takes `pair.second`. A process still alive after it exits with 102.
void ListenAndTake(const EventPair& pair) {
  host::StopRequest stop;
  Deliver(pair.first);
  if (!host::StopRequest::Flag() || !host::StopRequest::Interrupted()) std::_Exit(101);
  std::fputs("asked to stop\n", stderr);
  std::fflush(stderr);
  Deliver(pair.second);
  std::_Exit(102);
}

// The system's default handler ended the process: Windows exits with STATUS_CONTROL_C_EXIT,
// Wine with 0.
bool EndedByTheDefaultHandler(int exit_code) {
  return exit_code == static_cast<int>(STATUS_CONTROL_C_EXIT) || exit_code == 0;
}

TEST(StopRequestWindowsTest, FirstCtrlCStopsTheRunAndASecondCtrlCOrBreakEndsTheProcess) {
  const EventPair pairs[] = {{CTRL_C_EVENT, CTRL_C_EVENT},
                             {CTRL_C_EVENT, CTRL_BREAK_EVENT},
                             {CTRL_BREAK_EVENT, CTRL_C_EVENT},
                             {CTRL_BREAK_EVENT, CTRL_BREAK_EVENT}};
  for (const EventPair& pair : pairs) {
    EXPECT_EXIT(ListenAndTake(pair), EndedByTheDefaultHandler, "asked to stop")
        << "event " << pair.first << ", then " << pair.second;
  }
}

}  // namespace
