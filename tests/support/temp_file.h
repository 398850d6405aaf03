#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace testing_support {

// Writes `bytes` to a new file in the temporary folder and returns its path.
std::string WriteTempFile(const std::vector<std::uint8_t>& bytes);
// Extends the file at `path` with zeros to `length` bytes.
void ExtendFile(const std::string& path, std::uint64_t length);

// A file of the given bytes in the temporary folder, opened for reading through the platform's
// own file handle, as a host would hand it over. Removed again on destruction.
class TempArchiveFile {
 public:
  explicit TempArchiveFile(const std::vector<std::uint8_t>& bytes);
  // The bytes, then zeros up to `length`: a sparse file where the file system allows, so that
  // claims of gigabytes cost no disk.
  TempArchiveFile(const std::vector<std::uint8_t>& bytes, std::uint64_t length);
  TempArchiveFile(const TempArchiveFile&) = delete;
  TempArchiveFile& operator=(const TempArchiveFile&) = delete;
  ~TempArchiveFile();

  platform::FileHandle Handle() const { return handle_; }
  const std::string& Path() const { return path_; }

 private:
  void Open();

  std::string path_;
  platform::FileHandle handle_ = nullptr;
};

}  // namespace testing_support
