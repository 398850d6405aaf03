#include <fcntl.h>
#include <unistd.h>

#include <stdexcept>

#include "platform/native_handles.h"
#include "tests/support/temp_file.h"

namespace testing_support {

void ExtendFile(const std::string& path, std::uint64_t length) {
  if (truncate(path.c_str(), static_cast<off_t>(length)) != 0) {
    throw std::runtime_error("cannot extend " + path);
  }
}

void TempArchiveFile::Open() {
  const int descriptor = open(path_.c_str(), O_RDONLY | O_CLOEXEC);
  if (descriptor < 0) throw std::runtime_error("cannot open " + path_);
  handle_ = platform::FileHandleFromDescriptor(descriptor);
}

TempArchiveFile::~TempArchiveFile() {
  close(platform::DescriptorFromFileHandle(handle_));
  unlink(path_.c_str());
}

}  // namespace testing_support
