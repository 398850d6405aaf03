#pragma once

#include <string>

namespace testing_support {

// Removes the folder at `path` (UTF-8) with everything in it, paths past 260 characters too
// (on Windows through the "\\?\" form, which std::filesystem does not take there).
void RemoveTree(const std::string& path);

}  // namespace testing_support
