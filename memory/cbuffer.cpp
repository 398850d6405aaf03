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

void Cbuffer::Release() {
  delete[] bytes;
  bytes = nullptr;
  length = 0;
}
