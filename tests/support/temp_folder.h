#pragma once

#include <filesystem>
#include <string>
#include <utility>

namespace testing_support {

// A fresh folder in the temporary folder, removed with everything in it (tests/support/
// remove_tree.h).
class TempFolder {
 public:
  TempFolder();
  // Takes over the folder at `path` (a new one of MakeFolderHere), removed with it.
  explicit TempFolder(std::string path) : path_(std::move(path)) {}
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  ~TempFolder();

  // UTF-8, as the programs take paths.
  const std::string& Path() const { return path_; }
  std::filesystem::path FsPath() const { return std::filesystem::u8path(path_); }

 private:
  std::string path_;
};

}  // namespace testing_support
