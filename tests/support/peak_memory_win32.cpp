/*
 * Asks Windows for this process's memory counters afresh on each call and picks the current or the
 * peak working set; a failed query gives 0.
 */
#include <windows.h>
#include <psapi.h>

#include "tests/support/peak_memory.h"

namespace testing_support {
namespace {

PROCESS_MEMORY_COUNTERS Counters() {
  PROCESS_MEMORY_COUNTERS counters{};
  counters.cb = sizeof counters;
  if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters)) return {};
  return counters;
}

}  // namespace

std::uint64_t MemoryInUse() { return Counters().WorkingSetSize; }

std::uint64_t PeakMemory() { return Counters().PeakWorkingSetSize; }

}  // namespace testing_support
