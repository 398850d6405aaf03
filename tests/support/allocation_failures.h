#pragma once

#include <cstddef>
#include <cstdint>

// Link-level seams for memory failure: this test binary replaces the global operator new and
// the platform's movable blocks, and both ask here whether the allocation at hand is to fail.
// The heap's blocks are counted here too, for tests of how much memory a step takes.
namespace testing_support {

// Makes the `nth` allocation (1-based, heap and movable blocks together) from now on fail;
// 0 makes none fail. Counting starts afresh.
void FailNthAllocation(std::uint64_t nth);
// Makes every allocation (heap and movable blocks) of more than `byte_count` bytes fail from now
// on, as memory that can still give a block but not a whole entry; FailNthAllocation ends it.
void FailAllocationsAbove(std::size_t byte_count);
// Allocations seen since the last FailNthAllocation.
std::uint64_t AllocationsSeen();
// The largest heap allocation asked for since the last FailNthAllocation, in bytes.
std::size_t LargestHeapAllocation();
// Asked by every hooked allocation, with its size.
bool NextAllocationFails(std::size_t byte_count);

// Starts a new peak at the heap bytes in use now.
void ResetPeakHeapBytes();
// The most heap bytes in use at once since the last ResetPeakHeapBytes, beyond those in use when
// it was called (blocks counted at their usable size).
std::size_t PeakHeapBytes();

// Fails the `nth` allocation of its scope.
class ScopedAllocationFailure {
 public:
  explicit ScopedAllocationFailure(std::uint64_t nth) { FailNthAllocation(nth); }
  ScopedAllocationFailure(const ScopedAllocationFailure&) = delete;
  ScopedAllocationFailure& operator=(const ScopedAllocationFailure&) = delete;
  ~ScopedAllocationFailure() { FailNthAllocation(0); }
};

// Fails every allocation of its scope above `byte_count` bytes.
class ScopedAllocationLimit {
 public:
  explicit ScopedAllocationLimit(std::size_t byte_count) { FailAllocationsAbove(byte_count); }
  ScopedAllocationLimit(const ScopedAllocationLimit&) = delete;
  ScopedAllocationLimit& operator=(const ScopedAllocationLimit&) = delete;
  ~ScopedAllocationLimit() { FailNthAllocation(0); }
};

// Heap blocks given back while recording is on, in order (the first kCapacity of them).
class FreedHeapBlocks {
 public:
  static constexpr std::size_t kCapacity = 64;
  static void StartRecording();
  static void StopRecording();
  static std::size_t Count();
  static const void* At(std::size_t index);
};

}  // namespace testing_support
