#include "platform/platform.h"

#include <windows.h>
#include <winternl.h>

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

namespace {

using NtReadFileFunction = LONG(NTAPI*)(HANDLE, HANDLE, void*, void*, IO_STATUS_BLOCK*, void*,
                                        ULONG, LARGE_INTEGER*, ULONG*);

// The system's own positioned read, asked for no completion: ReadFile with an OVERLAPPED hands
// the system one to post, which Wine answers with a round trip to its server on every read, a
// few times the read itself for a small entry. Null where ntdll does not give it.
NtReadFileFunction SystemRead() {
  static const NtReadFileFunction function = reinterpret_cast<NtReadFileFunction>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtReadFile")));
  return function;
}

// One read of up to `count` bytes at `at`; false at the end of the file or on a failure.
bool ReadPiece(HANDLE file, std::uint64_t at, void* destination, DWORD count, DWORD* read) {
  const NtReadFileFunction system_read = SystemRead();
  if (system_read == nullptr) {
    OVERLAPPED position{};
    position.Offset = static_cast<DWORD>(at & 0xFFFFFFFFu);
    position.OffsetHigh = static_cast<DWORD>(at >> 32);
    return ReadFile(file, destination, count, read, &position) != 0;
  }
  IO_STATUS_BLOCK status{};
  LARGE_INTEGER position;
  position.QuadPart = static_cast<LONGLONG>(at);
  LONG result = system_read(file, nullptr, nullptr, nullptr, &status, destination, count,
                            &position, nullptr);
  // A handle opened for overlapped reads may answer later: its own signal says when.
  if (result == static_cast<LONG>(STATUS_PENDING)) {
    WaitForSingleObject(file, INFINITE);
    result = status.Status;
  }
  if (result < 0) return false;
  *read = static_cast<DWORD>(status.Information);
  return true;
}

}  // namespace

std::uint32_t ReadAt(FileHandle file, std::uint64_t offset, void* destination,
                     std::uint32_t byte_count) {
  // The offset travels with each read, so threads sharing the host's handle cannot move each
  // other's position between a seek and a read. A read may deliver less than asked without
  // reaching the end; keep reading until it does.
  auto* cursor = static_cast<unsigned char*>(destination);
  std::uint32_t delivered = 0;
  while (delivered < byte_count) {
    DWORD read = 0;
    if (!ReadPiece(file, offset + delivered, cursor + delivered, byte_count - delivered, &read) ||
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
