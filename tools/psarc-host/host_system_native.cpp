#include <fcntl.h>
#include <unistd.h>

#include "memory/native_handles.h"
#include "tools/psarc-host/host_system.h"

namespace host {

platform::FileHandle OpenArchiveFile(const std::string& path) {
  const int descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  return descriptor < 0 ? nullptr : platform::FileHandleFromDescriptor(descriptor);
}

void CloseArchiveFile(platform::FileHandle file) {
  if (file != nullptr) close(platform::DescriptorFromFileHandle(file));
}

bool StderrIsTerminal() { return isatty(STDERR_FILENO) == 1; }

void UseBinaryStdout() {}

}  // namespace host
