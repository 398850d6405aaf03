#include <windows.h>

#include <stdexcept>

#include "tests/support/temp_file.h"

namespace testing_support {

TempArchiveFile::TempArchiveFile(const std::vector<std::uint8_t>& bytes)
    : path_(WriteTempFile(bytes)) {
  HANDLE file = CreateFileA(path_.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot open " + path_);
  handle_ = file;
}

TempArchiveFile::~TempArchiveFile() {
  CloseHandle(handle_);
  DeleteFileA(path_.c_str());
}

}  // namespace testing_support
