#include "tests/support/failing_close.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <mutex>
#include <string>

extern "C" int __real_close(int descriptor);

namespace testing_support {
namespace {

std::mutex fragment_mutex;
std::string failing_fragment;

std::string PathOf(int descriptor) {
  char link[64];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", descriptor);
  char path[4096];
  const ssize_t length = readlink(link, path, sizeof path);
  return length > 0 ? std::string(path, static_cast<std::size_t>(length)) : std::string();
}

}  // namespace

void FailClosesOfFilesNamed(const std::string& fragment) {
  std::lock_guard<std::mutex> lock(fragment_mutex);
  failing_fragment = fragment;
}

}  // namespace testing_support

extern "C" int __wrap_close(int descriptor) {
  using namespace testing_support;
  bool fail = false;
  {
    std::lock_guard<std::mutex> lock(fragment_mutex);
    fail = !failing_fragment.empty() && PathOf(descriptor).find(failing_fragment) != std::string::npos;
  }
  const int result = __real_close(descriptor);
  if (!fail || result != 0) return result;
  errno = EIO;
  return -1;
}
