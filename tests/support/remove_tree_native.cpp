/*
 * Removes a folder tree through the standard library, discarding errors rather than throwing.
 */
#include <filesystem>

#include "tests/support/remove_tree.h"

namespace testing_support {

void RemoveTree(const std::string& path) {
  std::error_code ignored;
  std::filesystem::remove_all(path, ignored);
}

}  // namespace testing_support
