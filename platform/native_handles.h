#pragma once

#include <cstdint>

#include "platform/platform.h"

// Natively a file handle carries a POSIX descriptor. Descriptor 0 is a valid file, so the value
// is offset by one to keep a null handle meaning "no file".
namespace platform {

inline FileHandle FileHandleFromDescriptor(int descriptor) {
  return reinterpret_cast<FileHandle>(static_cast<std::intptr_t>(descriptor) + 1);
}

inline int DescriptorFromFileHandle(FileHandle file) {
  return static_cast<int>(reinterpret_cast<std::intptr_t>(file) - 1);
}

}  // namespace platform
