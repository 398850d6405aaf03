// Console events, each case in a child process of its own: while extract runs the first Ctrl-C
// or Ctrl-Break asks the run to stop, and the next one ends the process at once, as a user who
// asks again during the clean-up means it; outside a run, from the very start of the process,
// one ends it at once. Either way the process ends as interrupted, never with success (Wine's
// default handler exits 0). A console runs the process's handlers on a thread of the process
// through kernel32's CtrlRoutine; the test starts that thread itself, as Wine's console sends no
// event to a program that has none.

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "tools/common/console/exit_status.h"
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

constexpr wchar_t kBeforeMainTest[] = L"CtrlCBeforeMainEndsTheProcessAsInterruptedNotWithSuccess";

// The child of the test of that name takes a Ctrl-C while the program's statics are made,
// before main and before any run listens.
const bool took_ctrl_c_before_main = [] {
  const std::wstring line = GetCommandLineW();
  if (line.find(L"gtest_internal_run_death_test") == std::wstring::npos) return false;
  if (line.find(kBeforeMainTest) == std::wstring::npos) return false;
  Deliver(CTRL_C_EVENT);
  return true;
}();

bool EndedAsInterrupted(int exit_code) { return exit_code == host::kExitInterrupted; }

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

TEST(StopRequestWindowsTest, FirstCtrlCStopsTheRunAndASecondCtrlCOrBreakEndsTheProcess) {
  const EventPair pairs[] = {{CTRL_C_EVENT, CTRL_C_EVENT},
                             {CTRL_C_EVENT, CTRL_BREAK_EVENT},
                             {CTRL_BREAK_EVENT, CTRL_C_EVENT},
                             {CTRL_BREAK_EVENT, CTRL_BREAK_EVENT}};
  for (const EventPair& pair : pairs) {
    EXPECT_EXIT(ListenAndTake(pair), EndedAsInterrupted, "asked to stop")
        << "event " << pair.first << ", then " << pair.second;
  }
}

// A run that listened once and ended, or none yet: the event ends the process at once.
void TakeOutsideARun(bool after_a_run, DWORD event) {
  if (after_a_run) {
    const host::StopRequest stop;
  }
  Deliver(event);
  std::_Exit(102);
}

TEST(StopRequestWindowsTest, CtrlCOrBreakOutsideARunEndsTheProcessAsInterruptedNotWithSuccess) {
  for (const bool after_a_run : {false, true}) {
    for (const DWORD event : {DWORD{CTRL_C_EVENT}, DWORD{CTRL_BREAK_EVENT}}) {
      EXPECT_EXIT(TakeOutsideARun(after_a_run, event), EndedAsInterrupted, "")
          << "event " << event << (after_a_run ? ", after a run" : ", before any run");
    }
  }
}

TEST(StopRequestWindowsTest, CtrlCBeforeMainEndsTheProcessAsInterruptedNotWithSuccess) {
  // The child never gets here: the Ctrl-C it took before main ended it. 103: it took the Ctrl-C
  // and lived on; 104: it never took one.
  EXPECT_EXIT(std::_Exit(took_ctrl_c_before_main ? 103 : 104), EndedAsInterrupted, "");
}

}  // namespace
