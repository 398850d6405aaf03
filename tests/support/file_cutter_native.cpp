/*
 * Cuts a file by its path with truncate, and keeps the requested archive in an environment
 * variable, where an unset variable reads back as an empty path.
 */
#include <unistd.h>

#include <cstdlib>

#include "tests/support/file_cutter.h"

namespace testing_support {

constexpr char kCutVariable[] = "PSARC_TEST_CUT_ARCHIVE";

bool CutFile(const std::string& path, std::uint64_t length) {
  return truncate(path.c_str(), static_cast<off_t>(length)) == 0;
}

void RequestCut(const std::string& path) {
  if (path.empty()) {
    unsetenv(kCutVariable);
  } else {
    setenv(kCutVariable, path.c_str(), 1);
  }
}

std::string RequestedCut() {
  const char* path = std::getenv(kCutVariable);
  return path == nullptr ? "" : path;
}

}  // namespace testing_support
