#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testing_support {

// The bytes of the file at `path` (UTF-8), or of `relative` ('/'-separated) below the folder
// `path` when it is given, reached at any length (tests/support/long_path.h); "missing" when
// the file cannot be opened, so that a comparison that fails says why.
std::vector<std::uint8_t> ReadBack(const std::string& path, const std::string& relative = "");

// Bytes as text, for comparing them with a string.
inline std::string TextOf(const std::vector<std::uint8_t>& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

}  // namespace testing_support
