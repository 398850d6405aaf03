#include <fcntl.h>
#include <unistd.h>

#include <stdexcept>

#include "memory/native_handles.h"
#include "tests/support/temp_file.h"

namespace testing_support {

TempArchiveFile::TempArchiveFile(const std::vector<std::uint8_t>& bytes)
    : path_(WriteTempFile(bytes)) {
  const int descriptor = open(path_.c_str(), O_RDONLY | O_CLOEXEC);
  if (descriptor < 0) throw std::runtime_error("cannot open " + path_);
  handle_ = platform::FileHandleFromDescriptor(descriptor);
}

TempArchiveFile::~TempArchiveFile() {
  close(platform::DescriptorFromFileHandle(handle_));
  unlink(path_.c_str());
}

}  // namespace testing_support
