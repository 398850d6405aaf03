#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One psarc-host command run by psarc_peak_runner (beside the test program) in a fresh process,
// and the peak memory that process reached above what it held before the command: no earlier
// test's memory counts, and nothing the command gave back before it ended hides its cost.
namespace testing_support {

struct PeakRun {
  std::string failure;             // empty when the runner ran to its end and reported its peak
  int status = -1;                 // the runner's exit status
  std::uint64_t peak_bytes = 0;    // the most the process held at once
  std::uint64_t before_bytes = 0;  // what it held before the command began
  std::string err;                 // the runner's standard error
};

// `arguments`: the runner's, after its peak file (`list ARCHIVE`, `extract ARCHIVE DIR`, ...).
// Its streams and its peak go through files in the folder `scratch`.
PeakRun RunPeakRunner(const std::vector<std::string>& arguments, const std::string& scratch);

// The platform half: runs the program `name` (".exe" added on Windows) beside the test program
// with `arguments`, its standard output and error through files in `scratch`; true with the
// exit status and standard error in `run`, else false with `run->failure` set: it did not start
// or did not end by exiting.
bool RunBesideTestProgram(const std::string& name, const std::vector<std::string>& arguments,
                          const std::string& scratch, PeakRun* run);

}  // namespace testing_support
