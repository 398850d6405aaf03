// Signals while extract runs, each in a child process of its own: the first of SIGINT, SIGTERM
// and SIGHUP asks the run to stop, and the next one of any of them ends the process, as a user
// who asks again during the clean-up means it.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "tools/common/run/stop_request.h"

namespace {

struct SignalPair {
  int first;
  int second;
};

// What became of a child that listened, was sent `pair.first`, and then `pair.second`: the
// signal that ended it, or 100 + 1 when the first did not ask for the stop, 100 + 2 when the
// second did not end it.
int FateOfAChildSent(const SignalPair& pair) {
  const pid_t child = fork();
  if (child == 0) {
    host::StopRequest stop;
    raise(pair.first);
    if (!host::StopRequest::Flag() || !host::StopRequest::Interrupted()) _exit(101);
    raise(pair.second);
    _exit(102);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFSIGNALED(status) ? WTERMSIG(status) : WEXITSTATUS(status);
}

TEST(StopRequestNativeTest, FirstSignalStopsTheRunAndASecondOfAnyKindEndsTheProcess) {
  const SignalPair pairs[] = {{SIGINT, SIGINT},  {SIGINT, SIGTERM}, {SIGTERM, SIGINT},
                              {SIGHUP, SIGHUP},  {SIGHUP, SIGINT},  {SIGTERM, SIGHUP}};
  for (const SignalPair& pair : pairs) {
    EXPECT_EQ(FateOfAChildSent(pair), pair.second)
        << strsignal(pair.first) << ", then " << strsignal(pair.second);
  }
}

}  // namespace
