/*
 * Checks who owns a movable block and when its locks are undone, by comparing the platform calls a
 * CGlobalHandleMemory makes with an expected sequence. Most tests set up a holder, clear the
 * recording, then run the one operation of interest. The last test applies the failed-allocation
 * rule to Cbuffer.
 */
#include "memory/global_handle_memory.h"

#include "memory/cbuffer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/allocation_failures.h"
#include "tests/support/recording_platform.h"

namespace {

using testing_support::ClearPlatformCalls;
using testing_support::PlatformCalls;

// The recorded calls as "Operation" strings, with the handle each named.
std::vector<std::string> CallNames() {
  std::vector<std::string> names;
  for (const testing_support::PlatformCall& call : PlatformCalls()) names.push_back(call.operation);
  return names;
}

using Calls = std::vector<std::string>;

TEST(CGlobalHandleMemoryTest, DestroyingWithThreeLocksUnlocksThreeTimesThenFrees) {
  platform::MemoryHandle handle = nullptr;
  {
    CGlobalHandleMemory holder;
    handle = holder.Allocate(16);
    ASSERT_NE(handle, nullptr);
    holder.Lock();
    holder.Lock();
    holder.Lock();
    EXPECT_EQ(holder.lock_count, 3);
    // Drops the allocation and the three locks, leaving the destructor's calls as the whole
    // recording.
    ClearPlatformCalls();
  }
  // The order matters: each lock is undone before the block is freed.
  EXPECT_EQ(CallNames(), (Calls{"GlobalUnlock", "GlobalUnlock", "GlobalUnlock", "GlobalFree"}));
  for (const auto& call : PlatformCalls()) EXPECT_EQ(call.handle, handle);
}

TEST(CGlobalHandleMemoryTest, DetachUndoesLocksAndFreesNothing) {
  CGlobalHandleMemory holder;
  platform::MemoryHandle handle = holder.Allocate(16);
  ASSERT_NE(handle, nullptr);
  holder.Lock();
  holder.Lock();
  ClearPlatformCalls();
  EXPECT_EQ(holder.Detach(), handle);
  EXPECT_EQ(CallNames(), (Calls{"GlobalUnlock", "GlobalUnlock"}));
  EXPECT_EQ(holder.handle, nullptr);
  EXPECT_EQ(holder.lock_count, 0);
  // The holder's own counter is not enough; the block itself must be unlocked for its next owner.
  EXPECT_EQ(testing_support::MovableLockCount(handle), 0);
  ClearPlatformCalls();
  // After Detach the holder has nothing to free, so neither this call nor its destructor may touch
  // the block.
  holder.Release();
  EXPECT_TRUE(CallNames().empty());
  // Detach passed ownership to the test.
  platform::FreeMovable(handle);
}

TEST(CGlobalHandleMemoryTest, EmptyHolderCallsNothing) {
  ClearPlatformCalls();
  {
    CGlobalHandleMemory holder;
    holder.Release();
  }
  EXPECT_TRUE(CallNames().empty());
}

TEST(CGlobalHandleMemoryTest, SecondAllocateFreesTheFirstBlockEvenWhenItFails) {
  CGlobalHandleMemory holder;
  platform::MemoryHandle first = holder.Allocate(16);
  ASSERT_NE(first, nullptr);
  holder.Lock();
  ClearPlatformCalls();
  {
    testing_support::ScopedAllocationFailure fail_first(1);
    EXPECT_EQ(holder.Allocate(32), nullptr);
  }
  const std::vector<testing_support::PlatformCall> calls = PlatformCalls();
  // The old block goes before the new one is requested, so a failed Allocate loses the old
  // contents and leaves an empty holder.
  ASSERT_EQ(CallNames(), (Calls{"GlobalUnlock", "GlobalFree", "GlobalAlloc"}));
  EXPECT_EQ(calls[1].handle, first);
  EXPECT_EQ(holder.handle, nullptr);
  EXPECT_EQ(holder.lock_count, 0);
}

TEST(CGlobalHandleMemoryTest, BlocksAreZeroFilled) {
  CGlobalHandleMemory holder;
  ASSERT_NE(holder.Allocate(64), nullptr);
  const auto* bytes = static_cast<const unsigned char*>(holder.Lock());
  for (int i = 0; i < 64; ++i) EXPECT_EQ(bytes[i], 0);
  holder.Unlock();
}

TEST(CbufferFailureTest, FailedAllocateLeavesTheBufferEmpty) {
  Cbuffer buffer;
  ASSERT_NE(buffer.Allocate(10), nullptr);
  // Armed after the first Allocate, so the failure hits the second one.
  testing_support::ScopedAllocationFailure fail_first(1);
  EXPECT_EQ(buffer.Allocate(20), nullptr);
  EXPECT_EQ(buffer.bytes, nullptr);
  EXPECT_EQ(buffer.length, 0u);
}

}  // namespace
