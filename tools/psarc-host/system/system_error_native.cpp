#include <cerrno>
#include <cstring>

#include "tools/psarc-host/system/system_error.h"

namespace host {

std::string SystemReason(unsigned long code) {
  char buffer[256] = {};
  // The GNU strerror_r returns its text, which may or may not be in the buffer.
  return strerror_r(static_cast<int>(code), buffer, sizeof buffer);
}

std::string LastSystemReason() { return SystemReason(static_cast<unsigned long>(errno)); }

}  // namespace host
