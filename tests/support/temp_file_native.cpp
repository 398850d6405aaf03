/*
 * Supplies the Linux side of the temporary files: resizing, writing at an offset, and the
 * descriptor behind the platform's file handle.
 */
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <stdexcept>

#include "platform/native_handles.h"
#include "tests/support/temp_file.h"

namespace testing_support {

bool NeverReusesFileNumbers(const std::string& folder) {
  struct statfs status {};
  // A failed statfs answers false, the same as a file system other than tmpfs.
  return statfs(folder.c_str(), &status) == 0 && status.f_type == TMPFS_MAGIC;
}

void ExtendFile(const std::string& path, std::uint64_t length) {
  // The length is set exactly, so one below the present size would cut the file. The added range
  // reads as zeros.
  if (truncate(path.c_str(), static_cast<off_t>(length)) != 0) {
    throw std::runtime_error("cannot extend " + path);
  }
}

void WriteFileAt(const std::string& path, std::uint64_t offset,
                 const std::vector<std::uint8_t>& bytes) {
  const int descriptor = open(path.c_str(), O_WRONLY | O_CLOEXEC);
  if (descriptor < 0) throw std::runtime_error("cannot open " + path);
  const ssize_t written =
      pwrite(descriptor, bytes.data(), bytes.size(), static_cast<off_t>(offset));
  close(descriptor);
  if (written != static_cast<ssize_t>(bytes.size())) throw std::runtime_error("cannot write " + path);
}

void TempArchiveFile::Open() {
  // Close-on-exec keeps the descriptor out of programs the test starts.
  const int descriptor = open(path_.c_str(), O_RDONLY | O_CLOEXEC);
  if (descriptor < 0) throw std::runtime_error("cannot open " + path_);
  handle_ = platform::FileHandleFromDescriptor(descriptor);
}

TempArchiveFile::~TempArchiveFile() {
  close(platform::DescriptorFromFileHandle(handle_));
  unlink(path_.c_str());
}

}  // namespace testing_support
