/*
 * Reads the process's resident memory and its peak from Linux's /proc, afresh on each call.
 */
#include <fstream>
#include <string>

#include "bench/process_memory.h"

namespace bench {
namespace {

std::uint64_t StatusField(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  const std::string prefix = std::string(field) + ":";
  while (std::getline(status, line)) {
    // The colon keeps longer field names from matching; stoull skips the blanks and stops at the
    // unit, so "VmRSS:  2048 kB" gives 2097152 bytes.
    if (line.rfind(prefix, 0) == 0) return std::stoull(line.substr(prefix.size())) * 1024;
  }
  return 0;
}

}  // namespace

std::uint64_t MemoryInUse() { return StatusField("VmRSS"); }

// Writing 5 makes the kernel lower VmHWM to the current resident size; the temporary stream
// flushes as it is destroyed, within this statement.
void ResetPeakMemory() { std::ofstream("/proc/self/clear_refs") << "5"; }

std::uint64_t PeakMemory() { return StatusField("VmHWM"); }

}  // namespace bench
