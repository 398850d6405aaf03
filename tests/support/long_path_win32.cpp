/*
 * Lets Windows make the folder absolute, then puts the long-path prefix before it and appends the
 * relative part by hand, since GetFullPathNameW would trim trailing dots and spaces.
 */
#include <windows.h>

#include "tests/support/long_path.h"

namespace testing_support {
namespace {

std::wstring Wide(const std::string& utf8) {
  const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()),
                                         nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), length);
  return wide;
}

}  // namespace

std::filesystem::path LongPath(const std::string& folder, const std::string& relative) {
  std::wstring path = Wide(folder.empty() ? "." : folder);
  if (path.rfind(L"\\\\?\\", 0) != 0) {
    // The first call returns the size with the terminating null, the second the length without it,
    // so the resize drops the null.
    const DWORD needed = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    std::wstring absolute(needed, L'\0');
    absolute.resize(GetFullPathNameW(path.c_str(), needed, absolute.data(), nullptr));
    // "\\server\share" becomes "\\?\UNC\server\share", and "C:\a" becomes "\\?\C:\a".
    path = absolute.rfind(L"\\\\", 0) == 0 ? L"\\\\?\\UNC\\" + absolute.substr(2)
                                           : L"\\\\?\\" + absolute;
  }
  if (relative.empty()) return path;
  if (path.back() != L'\\') path += L'\\';
  for (wchar_t c : Wide(relative)) path += c == L'/' ? L'\\' : c;
  return path;
}

}  // namespace testing_support
