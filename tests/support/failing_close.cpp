/*
 * Replaces close() through the linker's wrapping: __wrap_close finds the descriptor's path, closes
 * it for real, then runs an armed follow-up or turns success into EIO. The fragments and the
 * follow-up are shared under one mutex, which is released before the real close.
 */
#include "tests/support/failing_close.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>

extern "C" int __real_close(int descriptor);

namespace testing_support {
namespace {

std::mutex fragment_mutex;
std::string failing_fragment;
std::string followed_fragment;
std::function<void(const std::string&)> follow;

// readlink adds no terminating null, so its length bounds the string. A failed read gives an empty
// path, which no fragment matches.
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

void AfterNextCloseOfFileNamed(const std::string& fragment,
                               std::function<void(const std::string& path)> then) {
  std::lock_guard<std::mutex> lock(fragment_mutex);
  followed_fragment = fragment;
  follow = std::move(then);
}

}  // namespace testing_support

extern "C" int __wrap_close(int descriptor) {
  using namespace testing_support;
  bool fail = false;
  std::string path;
  std::function<void(const std::string&)> then;
  {
    std::lock_guard<std::mutex> lock(fragment_mutex);
    // The path can be read only while the descriptor is open.
    if (!failing_fragment.empty() || !followed_fragment.empty()) path = PathOf(descriptor);
    fail = !failing_fragment.empty() && path.find(failing_fragment) != std::string::npos;
    if (!followed_fragment.empty() && path.find(followed_fragment) != std::string::npos) {
      // Taken out first, so that the closes `then` makes are not followed in turn.
      then.swap(follow);
      followed_fragment.clear();
    }
  }
  const int result = __real_close(descriptor);
  // Runs without the lock, so that it may close files or arm another hook itself.
  if (then) then(path);
  if (!fail || result != 0) return result;
  errno = EIO;
  return -1;
}
