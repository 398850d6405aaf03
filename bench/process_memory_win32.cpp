#include <windows.h>
#include <psapi.h>

#include "bench/process_memory.h"

namespace bench {
namespace {

PROCESS_MEMORY_COUNTERS Counters() {
  PROCESS_MEMORY_COUNTERS counters{};
  counters.cb = sizeof counters;
  GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters);
  return counters;
}

}  // namespace

std::uint64_t MemoryInUse() { return Counters().PagefileUsage; }

// The peak cannot be reset on Windows; the peak is measured in a fresh process for that reason.
void ResetPeakMemory() {}

std::uint64_t PeakMemory() { return Counters().PeakPagefileUsage; }

}  // namespace bench
