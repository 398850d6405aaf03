/*
 * Converts text between UTF-8 and UTF-16 in two passes: a first call without an output buffer
 * returns the size needed, and a second fills a string of that size.
 */
#include "tools/common/system/wide_text_win32.h"

#include <windows.h>

namespace host {

std::wstring Wide(const std::string& utf8) {
  // The system call rejects a length of zero, so empty text is answered here.
  if (utf8.empty()) return std::wstring();
  const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()),
                                         nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), length);
  return wide;
}

std::string Utf8(const wchar_t* wide, std::size_t length) {
  if (length == 0) return std::string();
  const int size = WideCharToMultiByte(CP_UTF8, 0, wide, static_cast<int>(length), nullptr, 0,
                                       nullptr, nullptr);
  // Sized in bytes, not units: the two units of U+1F600 become four bytes.
  std::string utf8(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide, static_cast<int>(length), utf8.data(), size, nullptr,
                      nullptr);
  return utf8;
}

std::string Utf8(const std::wstring& wide) { return Utf8(wide.data(), wide.size()); }

const std::wstring& WideName(std::string_view name, std::wstring& buffer) {
  const int count = static_cast<int>(name.size());
  const int length = MultiByteToWideChar(CP_UTF8, 0, name.data(), count, nullptr, 0);
  // An empty name gives length 0 and so clears what an earlier call left. The result is `buffer`
  // itself, good only until its next use.
  buffer.resize(static_cast<std::size_t>(length));
  MultiByteToWideChar(CP_UTF8, 0, name.data(), count, buffer.data(), length);
  return buffer;
}

}  // namespace host
