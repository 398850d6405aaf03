/*
 * Supplies the POSIX side of the host's system calls: archive descriptors wrapped as file handles,
 * read-only mappings, path joining and the processor count. A MappedView only borrows the file
 * handle, and its mapping stays valid after the descriptor is closed.
 */
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <thread>

#include "platform/native_handles.h"
#include "tools/psarc-host/host_system.h"

namespace host {

platform::FileHandle OpenArchiveFile(const std::string& path) {
  const int descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  return descriptor < 0 ? nullptr : platform::FileHandleFromDescriptor(descriptor);
}

void CloseArchiveFile(platform::FileHandle file) {
  if (file != nullptr) close(platform::DescriptorFromFileHandle(file));
}

MappedView::MappedView(platform::FileHandle file, std::uint64_t offset, std::size_t length) {
  if (length == 0) return;
  const auto page = static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
  // mmap takes only page-aligned offsets. With 4096-byte pages, offset 10000 and length 100 map
  // 1908 bytes from 8192, and bytes_ points 1808 bytes in.
  const std::uint64_t base_offset = offset - offset % page;
  base_length_ = static_cast<std::size_t>(offset - base_offset) + length;
  void* base = mmap(nullptr, base_length_, PROT_READ, MAP_PRIVATE,
                    platform::DescriptorFromFileHandle(file), static_cast<off_t>(base_offset));
  // MAP_FAILED is not null, so base_ is set only after this test; the destructor then unmaps real
  // mappings only.
  if (base == MAP_FAILED) return;
  base_ = base;
  // The walk reads each block once, front to back.
  madvise(base_, base_length_, MADV_SEQUENTIAL);
  bytes_ = static_cast<const std::uint8_t*>(base_) + (offset - base_offset);
}

MappedView::~MappedView() {
  if (base_ != nullptr) munmap(base_, base_length_);
}

std::string NativePath(const std::string& folder, const std::string& relative) {
  if (relative.empty()) return folder;
  return folder.empty() || folder.back() == '/' ? folder + relative : folder + "/" + relative;
}

bool FileNamesFollowWindowsRules() { return false; }

unsigned ProcessorCount() {
  // The library may return 0 when the count is unknown.
  const unsigned count = std::thread::hardware_concurrency();
  return count == 0 ? 1 : count;
}


void UseBinaryStdout() {}

}  // namespace host
