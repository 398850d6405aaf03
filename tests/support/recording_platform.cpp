/*
 * Implements the movable-block calls on top of calloc and free, with a small header in front of
 * the bytes handed out. The handle is the header's address, and locking yields the address just
 * after it. A mutex guards the call log and the count of live blocks, which the test-side
 * functions read back.
 */
#include "tests/support/recording_platform.h"

#include <cstdint>
#include <cstdlib>
#include <mutex>

#include "tests/support/allocation_failures.h"

namespace testing_support {
namespace {

// The header takes 4 + 4 + 8 = 16 bytes, so the data after it keeps the alignment calloc gave the
// block, up to 16.
struct Block {
  std::uint32_t byte_count;
  int lock_count;
  std::uint64_t alignment_padding;
};

// A fixed log: recording must not allocate, or it would disturb the allocation counting.
constexpr std::size_t kCallCapacity = 4096;
std::mutex calls_mutex;
PlatformCall calls[kCallCapacity];
std::size_t call_count = 0;
std::size_t live_blocks = 0;

// Calls past the 4096th since the last clear are dropped without notice. The mutex is taken here
// and is not recursive, so callers must not hold it.
void Record(const char* operation, platform::MemoryHandle handle) {
  std::lock_guard<std::mutex> guard(calls_mutex);
  if (call_count < kCallCapacity) calls[call_count++] = PlatformCall{operation, handle};
}

}  // namespace

// Resets the log alone; the live block count carries on, since blocks may still be held.
void ClearPlatformCalls() {
  std::lock_guard<std::mutex> guard(calls_mutex);
  call_count = 0;
}

std::vector<PlatformCall> PlatformCalls() {
  std::lock_guard<std::mutex> guard(calls_mutex);
  return std::vector<PlatformCall>(calls, calls + call_count);
}

std::size_t LiveMovableBlocks() {
  std::lock_guard<std::mutex> guard(calls_mutex);
  return live_blocks;
}

int MovableLockCount(platform::MemoryHandle handle) {
  return static_cast<Block*>(handle)->lock_count;
}

}  // namespace testing_support

namespace platform {

using testing_support::Block;

// A refused or failed allocation is logged too, with a null handle, but does not count as live.
MemoryHandle AllocateMovable(std::uint32_t byte_count) {
  Block* block = nullptr;
  if (!testing_support::NextAllocationFails(byte_count)) {
    block = static_cast<Block*>(std::calloc(1, sizeof(Block) + byte_count));
  }
  if (block != nullptr) {
    block->byte_count = byte_count;
    // This guard ends with the if block, before Record takes the same mutex.
    std::lock_guard<std::mutex> guard(testing_support::calls_mutex);
    ++testing_support::live_blocks;
  }
  testing_support::Record("GlobalAlloc", block);
  return block;
}

void* LockMovable(MemoryHandle handle) {
  testing_support::Record("GlobalLock", handle);
  auto* block = static_cast<Block*>(handle);
  ++block->lock_count;
  return block + 1;
}

// The count stops at zero, so a surplus unlock shows in the log and not as a negative count.
void UnlockMovable(MemoryHandle handle) {
  testing_support::Record("GlobalUnlock", handle);
  auto* block = static_cast<Block*>(handle);
  if (block->lock_count > 0) --block->lock_count;
}

// A null handle is logged but leaves the live count alone, matching a failed allocation that never
// raised it.
void FreeMovable(MemoryHandle handle) {
  testing_support::Record("GlobalFree", handle);
  if (handle != nullptr) {
    std::lock_guard<std::mutex> guard(testing_support::calls_mutex);
    --testing_support::live_blocks;
  }
  std::free(handle);
}

std::uint32_t SizeOfMovable(MemoryHandle handle) {
  return handle == nullptr ? 0 : static_cast<Block*>(handle)->byte_count;
}

}  // namespace platform
