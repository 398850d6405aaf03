#pragma once

#include <cstddef>
#include <vector>

#include "platform/platform.h"

// The movable-block half of the platform as this test binary provides it: blocks behave as on
// Windows (zero-filled, locked through handles) and every call is written down, so tests can
// check which calls a holder makes and in what order.
namespace testing_support {

struct PlatformCall {
  const char* operation;  // "GlobalAlloc", "GlobalLock", "GlobalUnlock", "GlobalFree"
  platform::MemoryHandle handle;
};

void ClearPlatformCalls();
std::vector<PlatformCall> PlatformCalls();
// Movable blocks obtained and not yet freed.
std::size_t LiveMovableBlocks();
// The lock count the platform holds for a block.
int MovableLockCount(platform::MemoryHandle handle);

}  // namespace testing_support
