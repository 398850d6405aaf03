/*
 * Serves movable memory and file access through kernel32. Memory calls pass the global-heap handle
 * straight on: a block is allocated, locked for its address, unlocked, and then freed. A read sets
 * the handle's file position first, then collects pieces from there.
 */
#include "memory/platform.h"

#include <windows.h>

namespace platform {

MemoryHandle AllocateMovable(std::uint32_t byte_count) {
  return GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, byte_count);
}

void* LockMovable(MemoryHandle handle) { return GlobalLock(handle); }

void UnlockMovable(MemoryHandle handle) { GlobalUnlock(handle); }

void FreeMovable(MemoryHandle handle) { GlobalFree(handle); }

std::uint32_t SizeOfMovable(MemoryHandle handle) {
  return static_cast<std::uint32_t>(GlobalSize(handle));
}

std::uint32_t ReadAt(FileHandle file, std::uint64_t offset, void* destination,
                     std::uint32_t byte_count) {
  // The 64-bit offset goes in as two halves: 0x100000010 gives high 1 and low 0x10.
  LONG distance_high = static_cast<LONG>(offset >> 32);
  const DWORD low = SetFilePointer(file, static_cast<LONG>(offset & 0xFFFFFFFFu), &distance_high,
                                   FILE_BEGIN);
  // 0xFFFFFFFF is also a valid low half, as for offset 0x1FFFFFFFF, so the last error decides.
  if (low == INVALID_SET_FILE_POINTER && GetLastError() != NO_ERROR) return 0;
  // ReadFile may deliver less than asked without reaching the end; keep reading until it does.
  auto* cursor = static_cast<unsigned char*>(destination);
  std::uint32_t delivered = 0;
  while (delivered < byte_count) {
    DWORD read = 0;
    if (!ReadFile(file, cursor + delivered, byte_count - delivered, &read, nullptr) || read == 0) {
      break;
    }
    delivered += read;
  }
  return delivered;
}

bool FileLength(FileHandle file, std::uint64_t* length) {
  LARGE_INTEGER size;
  if (!GetFileSizeEx(file, &size) || size.QuadPart < 0) return false;
  *length = static_cast<std::uint64_t>(size.QuadPart);
  return true;
}

}  // namespace platform
