// Standard output that took nothing (/dev/full) for one command: the next command's output goes
// out, and the failure is not told again.

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "tools/common/console/exit_status.h"
#include "tools/psarc-host/console/standard_output.h"

namespace {

// Standard output on /dev/full while it lives; given back as it was after.
class FullStandardOutput {
 public:
  FullStandardOutput() : saved_(dup(STDOUT_FILENO)) {
    std::fflush(stdout);
    const int full = open("/dev/full", O_WRONLY);
    dup2(full, STDOUT_FILENO);
    close(full);
  }
  FullStandardOutput(const FullStandardOutput&) = delete;
  FullStandardOutput& operator=(const FullStandardOutput&) = delete;
  ~FullStandardOutput() {
    std::fflush(stdout);
    std::clearerr(stdout);
    dup2(saved_, STDOUT_FILENO);
    close(saved_);
  }

 private:
  const int saved_;
};

class StandardOutputNativeTest : public testing::Test {};

// A failure told by one command is not told again by the next, whose output goes out.
TEST_F(StandardOutputNativeTest, FailedOutputIsToldOnceAndNotCarriedToTheNextCommand) {
  testing::internal::CaptureStderr();
  {
    FullStandardOutput full;
    host::WriteOutputBytes("lost", 4);
    EXPECT_EQ(host::FinishOutput(host::kExitSuccess), host::kExitUsageOrIo);
  }
  testing::internal::CaptureStdout();
  host::WriteOutputBytes("kept", 4);
  const int status = host::FinishOutput(host::kExitSuccess);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "kept");
  const std::string messages = testing::internal::GetCapturedStderr();
  EXPECT_EQ(status, host::kExitSuccess) << messages;
}

}  // namespace
