#pragma once

#include <cstdint>

// The few operating-system services the plug-in rests on: movable memory blocks reached through
// handles (the blocks a host receives and frees) and positioned reads through a file handle that
// the host opened. Windows maps them onto kernel32; other builds provide their own.
namespace platform {

using MemoryHandle = void*;  // HGLOBAL on Windows
using FileHandle = void*;    // HANDLE on Windows

// A movable block of `byte_count` zero bytes, or null when none can be obtained.
MemoryHandle AllocateMovable(std::uint32_t byte_count);
void* LockMovable(MemoryHandle handle);
void UnlockMovable(MemoryHandle handle);
void FreeMovable(MemoryHandle handle);
// The block's size in bytes, as a host asks it (GlobalSize).
std::uint32_t SizeOfMovable(MemoryHandle handle);

// Reads up to `byte_count` bytes from `offset`, counted from the start of the file, and returns
// how many bytes arrived; 0 on any failure. Each read names its own offset, so several threads
// may read through one handle at once.
std::uint32_t ReadAt(FileHandle file, std::uint64_t offset, void* destination,
                     std::uint32_t byte_count);

// The file's length in bytes; false when the platform cannot tell.
bool FileLength(FileHandle file, std::uint64_t* length);

}  // namespace platform
