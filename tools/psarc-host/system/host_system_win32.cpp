#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <string>

#include "tools/psarc-host/system/host_system.h"
#include "tools/psarc-host/system/wide_text_win32.h"

namespace host {

platform::FileHandle OpenArchiveFile(const std::string& path) {
  // The same long-path form as the output, so that any name or length that can be written can
  // also be read.
  HANDLE file = CreateFileW(Wide(NativePath(path, "")).c_str(), GENERIC_READ, FILE_SHARE_READ,
                            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  return file == INVALID_HANDLE_VALUE ? nullptr : file;
}

void CloseArchiveFile(platform::FileHandle file) {
  if (file != nullptr) CloseHandle(file);
}

std::string NativePath(const std::string& folder, const std::string& relative) {
  // "\\?\" paths skip the 260-character limit but take no '/' and no relative parts, so the
  // folder is made absolute first.
  std::wstring wide_folder = Wide(folder.empty() ? "." : folder);
  const DWORD needed = GetFullPathNameW(wide_folder.c_str(), 0, nullptr, nullptr);
  std::wstring absolute(needed, L'\0');
  const DWORD length = GetFullPathNameW(wide_folder.c_str(), needed, absolute.data(), nullptr);
  absolute.resize(length);
  std::string joined = Utf8(absolute);
  if (joined.rfind("\\\\?\\", 0) != 0) {
    joined = joined.rfind("\\\\", 0) == 0 ? "\\\\?\\UNC\\" + joined.substr(2) : "\\\\?\\" + joined;
  }
  if (relative.empty()) return joined;
  if (joined.back() != '\\') joined += '\\';
  for (char c : relative) joined += c == '/' ? '\\' : c;
  return joined;
}

bool FileNamesFollowWindowsRules() { return true; }

unsigned ProcessorCount() {
  SYSTEM_INFO system;
  GetSystemInfo(&system);
  return system.dwNumberOfProcessors == 0 ? 1 : system.dwNumberOfProcessors;
}


void UseBinaryStdout() { _setmode(_fileno(stdout), _O_BINARY); }

}  // namespace host
