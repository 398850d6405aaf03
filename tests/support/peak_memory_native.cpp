/*
 * Looks up one field of /proc/self/status afresh on each call and turns its kB into bytes, or
 * gives 0 when the field is not there.
 */
#include <fstream>
#include <string>

#include "tests/support/peak_memory.h"

namespace testing_support {
namespace {

std::uint64_t StatusBytes(const std::string& field) {
  std::ifstream status("/proc/self/status");
  // The colon makes the whole field name match.
  const std::string prefix = field + ":";
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(prefix, 0) == 0) return std::stoull(line.substr(prefix.size())) * 1024;  // kB
  }
  return 0;
}

}  // namespace

std::uint64_t MemoryInUse() { return StatusBytes("VmRSS"); }

std::uint64_t PeakMemory() { return StatusBytes("VmHWM"); }

}  // namespace testing_support
