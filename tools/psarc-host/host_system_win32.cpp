#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>

#include "tools/psarc-host/host_system.h"

namespace host {

platform::FileHandle OpenArchiveFile(const std::string& path) {
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  return file == INVALID_HANDLE_VALUE ? nullptr : file;
}

void CloseArchiveFile(platform::FileHandle file) {
  if (file != nullptr) CloseHandle(file);
}

bool StderrIsTerminal() { return _isatty(_fileno(stderr)) != 0; }

void UseBinaryStdout() {
  _setmode(_fileno(stdout), _O_BINARY);
}

}  // namespace host
