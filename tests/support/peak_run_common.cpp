/*
 * Runs the peak runner with the path of a result file ahead of its arguments, then reads the peak
 * and the starting figure back from that file.
 */
#include <filesystem>
#include <fstream>

#include "tests/support/peak_run.h"

namespace testing_support {

PeakRun RunPeakRunner(const std::vector<std::string>& arguments, const std::string& scratch) {
  const std::filesystem::path peak_path = std::filesystem::u8path(scratch) / "peak.txt";
  // A file left by an earlier run could otherwise pass for this one's result.
  std::filesystem::remove(peak_path);
  std::vector<std::string> all = {peak_path.u8string()};
  all.insert(all.end(), arguments.begin(), arguments.end());
  PeakRun run;
  if (!RunBesideTestProgram("psarc_peak_runner", all, scratch, &run)) return run;
  std::ifstream in(peak_path, std::ios::binary);
  if (!(in >> run.peak_bytes >> run.before_bytes) || run.before_bytes > run.peak_bytes) {
    run.failure = "the runner reported no peak (exit status " + std::to_string(run.status) + ")";
  }
  return run;
}

}  // namespace testing_support
