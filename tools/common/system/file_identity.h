#pragma once

#include <cstdint>

namespace host {

// A file's device and its number on it: two names of one file have the same identity.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t number = 0;
  bool known = false;  // false when the system would not say
  bool operator==(const FileIdentity& other) const {
    return device == other.device && number == other.number;
  }
};

}  // namespace host
