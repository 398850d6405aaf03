/*
 * Replaces the global operator new and delete so that tests can make chosen allocations fail and
 * measure heap use. Each form of new ends in Allocate, which notes the size, asks
 * NextAllocationFails and then calls malloc; each delete ends in Free. The counters are shared by
 * the whole program and are atomic, since any thread may allocate.
 */
#include "tests/support/allocation_failures.h"

// malloc_usable_size: the programs with this heap are built natively only.
#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace testing_support {
namespace {

// Constant initial values matter here: operator new can run before main, while other globals are
// still being constructed.
std::atomic<std::uint64_t> fail_at{0};
std::atomic<std::uint64_t> seen{0};
std::atomic<std::size_t> largest{0};
constexpr std::size_t kNoLimit = static_cast<std::size_t>(-1);
std::atomic<std::size_t> limit{kNoLimit};

// Heap bytes in use, and the most in use at once since the peak was last reset.
std::atomic<std::size_t> live_bytes{0};
std::atomic<std::size_t> peak_live_bytes{0};
std::atomic<std::size_t> peak_base_bytes{0};

std::atomic<bool> recording_frees{false};
const void* freed[FreedHeapBlocks::kCapacity];
std::atomic<std::size_t> freed_count{0};

void* Allocate(std::size_t size) {
  // The request is noted before the decision to fail it, so a refused size counts towards the
  // largest too. A failed exchange reloads `known`, and the loop ends once another thread has
  // stored a size at least as large.
  std::size_t known = largest;
  while (size > known && !largest.compare_exchange_weak(known, size)) {
  }
  if (NextAllocationFails(size)) return nullptr;
  // A request for zero bytes takes one, so a null result always means failure.
  void* pointer = std::malloc(size == 0 ? 1 : size);
  if (pointer == nullptr) return nullptr;
  const std::size_t now = live_bytes += malloc_usable_size(pointer);
  std::size_t peak = peak_live_bytes;
  while (now > peak && !peak_live_bytes.compare_exchange_weak(peak, now)) {
  }
  return pointer;
}

void Free(void* pointer) {
  if (pointer != nullptr && recording_frees) {
    // The count goes on past kCapacity while addresses stop being kept, so Count can exceed the
    // number that At may be asked for.
    const std::size_t slot = freed_count++;
    if (slot < FreedHeapBlocks::kCapacity) freed[slot] = pointer;
  }
  // The size must be read while the block is still allocated, and by the same measure Allocate
  // added, or live_bytes would drift.
  if (pointer != nullptr) live_bytes -= malloc_usable_size(pointer);
  std::free(pointer);
}

}  // namespace

void FailNthAllocation(std::uint64_t nth) {
  seen = 0;
  largest = 0;
  fail_at = nth;
  limit = kNoLimit;
}

void FailAllocationsAbove(std::size_t byte_count) {
  // This call lifts any limit, so it has to come before the new one is set.
  FailNthAllocation(0);
  limit = byte_count;
}

std::uint64_t AllocationsSeen() { return seen; }

std::size_t LargestHeapAllocation() { return largest; }

bool NextAllocationFails(std::size_t byte_count) {
  const std::uint64_t number = ++seen;
  // Just the one allocation fails: with fail_at 3, the fourth succeeds again. A request of exactly
  // `limit` bytes passes.
  return (fail_at != 0 && number == fail_at) || byte_count > limit;
}

void ResetPeakHeapBytes() {
  peak_base_bytes = live_bytes.load();
  peak_live_bytes = peak_base_bytes.load();
}

std::size_t PeakHeapBytes() {
  const std::size_t peak = peak_live_bytes;
  const std::size_t base = peak_base_bytes;
  return peak > base ? peak - base : 0;
}

void FreedHeapBlocks::StartRecording() {
  freed_count = 0;
  recording_frees = true;
}
void FreedHeapBlocks::StopRecording() { recording_frees = false; }
std::size_t FreedHeapBlocks::Count() { return freed_count; }
const void* FreedHeapBlocks::At(std::size_t index) { return freed[index]; }

}  // namespace testing_support

void* operator new(std::size_t size) {
  void* pointer = testing_support::Allocate(size);
  if (pointer == nullptr) throw std::bad_alloc();
  return pointer;
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return testing_support::Allocate(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return testing_support::Allocate(size);
}
void operator delete(void* pointer) noexcept { testing_support::Free(pointer); }
void operator delete[](void* pointer) noexcept { testing_support::Free(pointer); }
void operator delete(void* pointer, std::size_t) noexcept { testing_support::Free(pointer); }
void operator delete[](void* pointer, std::size_t) noexcept { testing_support::Free(pointer); }
void operator delete(void* pointer, const std::nothrow_t&) noexcept {
  testing_support::Free(pointer);
}
void operator delete[](void* pointer, const std::nothrow_t&) noexcept {
  testing_support::Free(pointer);
}
