#include "platform/platform.h"

#include <cstdint>
#include <cstdlib>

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

std::uint32_t SizeOfMovable(MemoryHandle handle) {
  return handle == nullptr ? 0 : BlockOf(handle)->byte_count;
}

}  // namespace platform
