#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "memory/platform.h"

namespace testing_support {

// Writes `bytes` to a new file in the temporary folder and returns its path.
std::string WriteTempFile(const std::vector<std::uint8_t>& bytes);

// A file of the given bytes in the temporary folder, opened for reading through the platform's
// own file handle, as a host would hand it over. Removed again on destruction.
class TempArchiveFile {
 public:
  explicit TempArchiveFile(const std::vector<std::uint8_t>& bytes);
  TempArchiveFile(const TempArchiveFile&) = delete;
  TempArchiveFile& operator=(const TempArchiveFile&) = delete;
  ~TempArchiveFile();

  platform::FileHandle Handle() const { return handle_; }
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
  platform::FileHandle handle_ = nullptr;
};

}  // namespace testing_support
