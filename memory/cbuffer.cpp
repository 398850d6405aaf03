/*
 * Keeps a pointer and its length in step, so the destructor can release the buffer after any
 * success or failure.
 */
#include "memory/cbuffer.h"

#include <cstring>
#include <new>

Cbuffer::~Cbuffer() { Release(); }

std::uint8_t* Cbuffer::Allocate(std::uint32_t byte_count) {
  Release();
  bytes = new (std::nothrow) std::uint8_t[byte_count];
  if (bytes == nullptr) return nullptr;
  std::memset(bytes, 0, byte_count);
  length = byte_count;
  return bytes;
}

std::uint8_t* Cbuffer::Grow(std::uint32_t byte_count) {
  auto* grown = new (std::nothrow) std::uint8_t[byte_count];
  if (grown == nullptr) return nullptr;
  // A fresh buffer holds null, which memcpy must not receive even for zero bytes.
  if (length > 0) std::memcpy(grown, bytes, length);
  std::memset(grown + length, 0, byte_count - length);
  // Pointers taken before Grow dangle from here.
  delete[] bytes;
  bytes = grown;
  length = byte_count;
  return bytes;
}

void Cbuffer::Release() {
  delete[] bytes;
  bytes = nullptr;
  length = 0;
}
