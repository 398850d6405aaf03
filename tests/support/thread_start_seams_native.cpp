// A definition of pthread_create that takes the place of the C library's in the program linked
// with this file; it hands each start on to the next definition (the C library's, or a
// sanitizer's) unless a test armed it (thread_start_seams.h).

#include "tests/support/thread_start_seams.h"

#include <dlfcn.h>
#include <pthread.h>

#include <atomic>
#include <cerrno>
#include <new>

namespace testing_support::thread_starts {
namespace {

std::atomic<unsigned> refused_from{0};  // 0: none refused
std::atomic<unsigned> attempts{0};
std::atomic<unsigned> started{0};
std::atomic<unsigned> ended{0};

struct Start {
  void* (*function)(void*);
  void* argument;
};

void* Run(void* start) {
  const Start own = *static_cast<Start*>(start);
  delete static_cast<Start*>(start);
  void* const result = own.function(own.argument);
  ++ended;
  return result;
}

}  // namespace

void RefuseFrom(unsigned nth) {
  Reset();
  refused_from = nth;
}

unsigned Started() { return started; }
unsigned Ended() { return ended; }

void Reset() {
  refused_from = 0;
  attempts = 0;
  started = 0;
  ended = 0;
}

}  // namespace testing_support::thread_starts

// Seen from the C++ library too, which starts std::thread's threads: the build hides symbols
// by default.
extern "C" __attribute__((visibility("default"))) int pthread_create(
    pthread_t* thread, const pthread_attr_t* attributes, void* (*function)(void*),
    void* argument) {
  namespace seams = testing_support::thread_starts;
  using Create = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
  static const Create next = reinterpret_cast<Create>(dlsym(RTLD_NEXT, "pthread_create"));
  const unsigned attempt = ++seams::attempts;
  const unsigned refused = seams::refused_from;
  if (refused != 0 && attempt >= refused) return EAGAIN;
  auto* start = new (std::nothrow) seams::Start{function, argument};
  if (start == nullptr) return EAGAIN;
  const int error = next(thread, attributes, &seams::Run, start);
  if (error != 0) {
    delete start;
    return error;
  }
  ++seams::started;
  return 0;
}
