/*
 * Creates a uniquely named folder on construction and removes the whole tree on destruction.
 */
#include "tests/support/temp_folder.h"

#include "tests/support/remove_tree.h"
#include "tests/support/temp_file.h"

namespace testing_support {

TempFolder::TempFolder() : path_(FreshTempPath(".d")) {
  std::filesystem::create_directories(FsPath());
}

TempFolder::~TempFolder() { RemoveTree(path_); }

}  // namespace testing_support
