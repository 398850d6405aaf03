/*
 * Owns one movable memory block and counts the locks taken through it, so that freeing or
 * detaching the block first undoes those still held.
 */
#include "memory/global_handle_memory.h"

CGlobalHandleMemory::~CGlobalHandleMemory() { Release(); }

platform::MemoryHandle CGlobalHandleMemory::Allocate(std::uint32_t byte_count) {
  Release();
  handle = platform::AllocateMovable(byte_count);
  lock_count = 0;
  return handle;
}

void* CGlobalHandleMemory::Lock() {
  ++lock_count;
  return platform::LockMovable(handle);
}

void CGlobalHandleMemory::Unlock() {
  --lock_count;
  platform::UnlockMovable(handle);
}

platform::MemoryHandle CGlobalHandleMemory::Detach() {
  UndoLocks();
  platform::MemoryHandle detached = handle;
  // With the handle null, Release frees nothing, so the block is now the caller's to free.
  handle = nullptr;
  lock_count = 0;
  return detached;
}

void CGlobalHandleMemory::Release() {
  if (handle != nullptr) {
    UndoLocks();
    platform::FreeMovable(handle);
    handle = nullptr;
  }
  lock_count = 0;
}

void CGlobalHandleMemory::UndoLocks() {
  // After three Lock calls and one Unlock, this runs twice.
  while (lock_count > 0) {
    --lock_count;
    platform::UnlockMovable(handle);
  }
}
