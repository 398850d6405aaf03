#include "platform/platform.h"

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
  // The offset travels with each read (OVERLAPPED on a synchronous handle), so threads sharing
  // the host's handle cannot move each other's position between a seek and a read. ReadFile
  // may deliver less than asked without reaching the end; keep reading until it does.
  auto* cursor = static_cast<unsigned char*>(destination);
  std::uint32_t delivered = 0;
  while (delivered < byte_count) {
    const std::uint64_t at = offset + delivered;
    OVERLAPPED position{};
    position.Offset = static_cast<DWORD>(at & 0xFFFFFFFFu);
    position.OffsetHigh = static_cast<DWORD>(at >> 32);
    DWORD read = 0;
    if (!ReadFile(file, cursor + delivered, byte_count - delivered, &read, &position) ||
        read == 0) {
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
