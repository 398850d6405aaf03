#include <windows.h>

#include <string>
#include <vector>

#include "tests/support/remove_tree.h"

namespace testing_support {
namespace {

std::wstring Wide(const std::string& utf8) {
  const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()),
                                         nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), length);
  return wide;
}

// The absolute "\\?\" form of `path`.
std::wstring LongForm(const std::string& path) {
  const std::wstring wide = Wide(path);
  if (wide.rfind(L"\\\\?\\", 0) == 0) return wide;
  const DWORD needed = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  std::wstring absolute(needed, L'\0');
  absolute.resize(GetFullPathNameW(wide.c_str(), needed, absolute.data(), nullptr));
  return L"\\\\?\\" + absolute;
}

}  // namespace

void RemoveTree(const std::string& path) {
  std::vector<std::wstring> pending = {LongForm(path)};
  std::vector<std::wstring> folders;
  while (!pending.empty()) {
    const std::wstring folder = pending.back();
    pending.pop_back();
    folders.push_back(folder);
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) continue;
    do {
      const std::wstring name = found.cFileName;
      if (name == L"." || name == L"..") continue;
      if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        pending.push_back(folder + L"\\" + name);
      } else {
        DeleteFileW((folder + L"\\" + name).c_str());
      }
    } while (FindNextFileW(search, &found));
    FindClose(search);
  }
  for (auto it = folders.rbegin(); it != folders.rend(); ++it) RemoveDirectoryW(it->c_str());
}

}  // namespace testing_support
