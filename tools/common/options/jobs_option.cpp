/*
 * Reads a worker count strictly, leaving `jobs` untouched on refusal.
 */
#include "tools/common/options/jobs_option.h"

namespace host {

bool ParseJobs(const std::string& text, unsigned* jobs) {
  // Four digits keep `value` within 9999, so it cannot overflow.
  if (text.empty() || text.size() > 4) return false;
  unsigned value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  if (value < 1 || value > 1024) return false;
  *jobs = value;
  return true;
}

}  // namespace host
