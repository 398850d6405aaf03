#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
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
  const std::uint64_t base_offset = offset - offset % page;
  base_length_ = static_cast<std::size_t>(offset - base_offset) + length;
  void* base = mmap(nullptr, base_length_, PROT_READ, MAP_PRIVATE,
                    platform::DescriptorFromFileHandle(file), static_cast<off_t>(base_offset));
  if (base == MAP_FAILED) return;
  base_ = base;
  // The walk reads each block once, front to back.
  madvise(base_, base_length_, MADV_SEQUENTIAL);
  bytes_ = static_cast<const std::uint8_t*>(base_) + (offset - base_offset);
}

MappedView::~MappedView() {
  if (base_ != nullptr) munmap(base_, base_length_);
}

OutputFile::OutputFile(const std::string& path)
    : file_(open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666)) {}

OutputFile::~OutputFile() { Close(); }

bool OutputFile::IsOpen() const { return file_ >= 0; }

bool OutputFile::Write(const void* bytes, std::size_t length) {
  const auto* cursor = static_cast<const char*>(bytes);
  while (length > 0 && !failed_) {
    const ssize_t written = write(static_cast<int>(file_), cursor, length);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      failed_ = true;
      break;
    }
    cursor += written;
    length -= static_cast<std::size_t>(written);
  }
  return !failed_;
}

bool OutputFile::Close() {
  if (file_ < 0) return !failed_;
  if (close(static_cast<int>(file_)) != 0) failed_ = true;
  file_ = -1;
  return !failed_;
}

std::string NativePath(const std::string& folder, const std::string& relative) {
  if (relative.empty()) return folder;
  return folder.empty() || folder.back() == '/' ? folder + relative : folder + "/" + relative;
}

bool CreateFolders(const std::string& native_path) {
  std::error_code error;
  std::filesystem::create_directories(native_path, error);
  return std::filesystem::is_directory(native_path, error);
}

PathKind KindOfPath(const std::string& native_path) {
  struct stat status {};
  if (lstat(native_path.c_str(), &status) != 0) return PathKind::kNone;
  if (S_ISREG(status.st_mode)) return PathKind::kFile;
  if (S_ISDIR(status.st_mode)) return PathKind::kFolder;
  return PathKind::kOther;
}

bool FileNamesIgnoreCase() { return false; }
bool FileNamesFollowWindowsRules() { return false; }

unsigned ProcessorCount() {
  const unsigned count = std::thread::hardware_concurrency();
  return count == 0 ? 1 : count;
}


void UseBinaryStdout() {}

}  // namespace host
