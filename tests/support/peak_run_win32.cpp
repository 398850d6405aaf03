/*
 * Runs a program that lies beside the test program and sorts its exit code into a failure text or
 * an ordinary status.
 */
#include <cstdio>

#include "tests/support/child_process_win32.h"
#include "tests/support/peak_run.h"

namespace testing_support {

bool RunBesideTestProgram(const std::string& name, const std::vector<std::string>& arguments,
                          const std::string& scratch, PeakRun* run) {
  const std::string program = BesideTestProgram(name + ".exe");
  const ChildOutcome outcome = RunChild(program, arguments, scratch);
  run->err = outcome.err;
  // This value must be tested before the exception range, which also contains it; the child's
  // error text then serves as the failure.
  if (outcome.exit == 0xFFFFFFFF) {
    run->failure = outcome.err;
    return false;
  }
  // Status codes of this size are exceptions that ended the process (0xC0000005, ...).
  if (outcome.exit >= 0xC0000000) {
    char code[16];
    // Ten characters and the terminator fit the 16 bytes.
    std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(outcome.exit));
    run->failure = program + " ended by exception " + code;
    return false;
  }
  run->status = static_cast<int>(outcome.exit);
  return true;
}

}  // namespace testing_support
