/*
 * Opens archives as file descriptors wrapped in the platform's handle type, with null for failure,
 * and answers the host's other system questions.
 */
#include <fcntl.h>
#include <unistd.h>

#include <thread>

#include "platform/native_handles.h"
#include "tools/psarc-host/system/host_system.h"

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
  // An empty folder gets no '/', which would turn "a/b" into the absolute "/a/b".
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
