#include <fcntl.h>
#include <malloc.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "platform/native_handles.h"
#include "tools/common/system/archive_file.h"
#include "tools/common/system/command_line.h"
#include "tools/common/system/contents_heap.h"
#include "tools/common/system/freed_memory.h"
#include "tools/common/system/name_comparison.h"
#include "tools/common/system/native_path.h"
#include "tools/common/system/process_id.h"
#include "tools/common/system/processor_count.h"
#include "tools/common/system/standard_output_mode.h"
#include "tools/common/system/system_error.h"
#include "tools/common/system/write_failures.h"

namespace host {

platform::FileHandle OpenArchiveFile(const std::string& path) {
  const int descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  return descriptor < 0 ? nullptr : platform::FileHandleFromDescriptor(descriptor);
}

void CloseArchiveFile(platform::FileHandle file) {
  if (file != nullptr) close(platform::DescriptorFromFileHandle(file));
}

std::string NativePath(const std::string& folder, const std::string& relative) {
  if (relative.empty()) return folder;
  return folder.empty() || folder.back() == '/' ? folder + relative : folder + "/" + relative;
}

bool FileNamesFollowWindowsRules() { return false; }

void KeepFreedMemoryForReuse() {
  // Blocks up to 32 MiB (every run, and entries up to a run) come from the heap and go back to
  // it; the heap's free top is handed back only past 128 MiB. Both also stop glibc from moving
  // its limits as blocks come and go.
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 128 << 20);
}

std::uint64_t ThisProcessId() { return static_cast<std::uint64_t>(getpid()); }

unsigned ProcessorCount() {
  const unsigned count = std::thread::hardware_concurrency();
  return count == 0 ? 1 : count;
}

// Each thread's blocks come from an arena of its own.
std::uint64_t EntryBytesForEachWorker() { return 0; }

void UseBinaryStandardStreams() {}

void TakeFailedWritesAsErrors() {
  signal(SIGPIPE, SIG_IGN);
  signal(SIGXFSZ, SIG_IGN);
}

std::string SystemReason(unsigned long code) {
  char buffer[256] = {};
  // The GNU strerror_r returns its text, which may or may not be in the buffer.
  return strerror_r(static_cast<int>(code), buffer, sizeof buffer);
}

std::string LastSystemReason() { return SystemReason(static_cast<unsigned long>(errno)); }

// Linux hands arguments over as the bytes that were typed: names are bytes there too.
std::vector<std::string> Utf8Arguments(int argc, char** argv) {
  return std::vector<std::string>(argv, argv + argc);
}

bool BackslashSeparatesFolders() { return false; }

bool SameCharacter(char32_t a, char32_t b) { return a == b; }

}  // namespace host
