#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "platform/native_handles.h"
#include "platform/platform.h"

// Native positioned reads through a POSIX descriptor carried in the file handle.
namespace platform {

std::uint32_t ReadAt(FileHandle file, std::uint64_t offset, void* destination,
                     std::uint32_t byte_count) {
  const int descriptor = DescriptorFromFileHandle(file);
  if (offset > static_cast<std::uint64_t>(INT64_MAX) - byte_count) return 0;
  // One positioned read per call: threads sharing the host's descriptor cannot move each
  // other's position between a seek and a read.
  auto* cursor = static_cast<unsigned char*>(destination);
  std::uint32_t delivered = 0;
  while (delivered < byte_count) {
    const ssize_t got = pread(descriptor, cursor + delivered, byte_count - delivered,
                              static_cast<off_t>(offset + delivered));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    delivered += static_cast<std::uint32_t>(got);
  }
  return delivered;
}

bool FileLength(FileHandle file, std::uint64_t* length) {
  struct stat status {};
  if (fstat(DescriptorFromFileHandle(file), &status) != 0 || status.st_size < 0) return false;
  *length = static_cast<std::uint64_t>(status.st_size);
  return true;
}

}  // namespace platform
