#pragma once

#include <cstdint>

#include "platform/platform.h"

// Owns one movable memory block and counts the locks taken through it, so that every lock is
// undone before the block is freed or handed to the host.
class CGlobalHandleMemory {
 public:
  CGlobalHandleMemory() = default;
  CGlobalHandleMemory(const CGlobalHandleMemory&) = delete;
  CGlobalHandleMemory& operator=(const CGlobalHandleMemory&) = delete;
  virtual ~CGlobalHandleMemory();

  // Frees what the holder held, then asks for a movable zero-filled block; null when none.
  platform::MemoryHandle Allocate(std::uint32_t byte_count);
  // Only on a holder whose Allocate succeeded. A movable block may move while unlocked, so the
  // address is valid only until the matching Unlock.
  void* Lock();
  void Unlock();
  // Undoes the counted locks and gives the block away without freeing it.
  platform::MemoryHandle Detach();
  void Release();

  platform::MemoryHandle handle = nullptr;
  std::int32_t lock_count = 0;

 private:
  void UndoLocks();
};
