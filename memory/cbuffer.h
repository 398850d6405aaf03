#pragma once

#include <cstdint>

// Owns one zero-filled heap byte buffer. Allocation never throws: a failed Allocate leaves the
// buffer empty and returns null.
class Cbuffer {
 public:
  Cbuffer() = default;
  Cbuffer(const Cbuffer&) = delete;
  Cbuffer& operator=(const Cbuffer&) = delete;
  virtual ~Cbuffer();

  // Gives back what the buffer held, then obtains `byte_count` zero bytes. Allocate(0) succeeds
  // with a non-null pointer to no bytes.
  std::uint8_t* Allocate(std::uint32_t byte_count);
  // Obtains `byte_count` bytes, at least `length`, that begin with the bytes held and are zero
  // after them. On failure the buffer keeps what it held and null is returned.
  std::uint8_t* Grow(std::uint32_t byte_count);
  void Release();

  std::uint8_t* bytes = nullptr;
  std::uint32_t length = 0;  // in bytes
};
