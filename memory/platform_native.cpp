#include "memory/platform.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>

#include "memory/native_handles.h"

// Native stand-in for the Windows services. A movable block is one calloc'd allocation: a small
// header, then the bytes. The module and a host that links this same file agree on that layout,
// so a block made in the module can be locked and freed by the host.
namespace platform {
namespace {

struct MovableBlock {
  std::uint32_t byte_count;
  std::int32_t lock_count;
  std::uint64_t alignment_padding;  // keeps the bytes behind the header 16-byte aligned
};

MovableBlock* BlockOf(MemoryHandle handle) { return static_cast<MovableBlock*>(handle); }

}  // namespace

MemoryHandle AllocateMovable(std::uint32_t byte_count) {
  void* memory = std::calloc(1, sizeof(MovableBlock) + byte_count);
  if (memory == nullptr) return nullptr;
  auto* block = static_cast<MovableBlock*>(memory);
  block->byte_count = byte_count;
  return block;
}

void* LockMovable(MemoryHandle handle) {
  if (handle == nullptr) return nullptr;
  MovableBlock* block = BlockOf(handle);
  ++block->lock_count;
  return block + 1;
}

void UnlockMovable(MemoryHandle handle) {
  if (handle == nullptr) return;
  MovableBlock* block = BlockOf(handle);
  if (block->lock_count > 0) --block->lock_count;
}

void FreeMovable(MemoryHandle handle) { std::free(handle); }

std::uint32_t ReadAt(FileHandle file, std::uint64_t offset, void* destination,
                     std::uint32_t byte_count) {
  const int descriptor = DescriptorFromFileHandle(file);
  if (offset > static_cast<std::uint64_t>(INT64_MAX)) return 0;
  if (lseek(descriptor, static_cast<off_t>(offset), SEEK_SET) < 0) return 0;
  auto* cursor = static_cast<unsigned char*>(destination);
  std::uint32_t delivered = 0;
  while (delivered < byte_count) {
    const ssize_t got = read(descriptor, cursor + delivered, byte_count - delivered);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    delivered += static_cast<std::uint32_t>(got);
  }
  return delivered;
}

bool FileLength(FileHandle file, std::uint64_t* length) {
  struct stat status {};
  if (fstat(DescriptorFromFileHandle(file), &status) != 0 || status.st_size < 0) return false;
  *length = static_cast<std::uint64_t>(status.st_size);
  return true;
}

}  // namespace platform
