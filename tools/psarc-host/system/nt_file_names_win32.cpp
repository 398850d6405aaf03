/*
 * Builds the path form and the variable-length rename request that Windows takes beneath its usual
 * path functions.
 */
#include "tools/psarc-host/system/nt_file_names_win32.h"

#include <algorithm>

namespace host {

std::wstring NtPath(std::wstring_view long_path) {
  constexpr std::wstring_view kLongPrefix = L"\\\\?\\";
  std::wstring path(L"\\??\\");
  // The prefix is replaced, not kept behind the new one; a path without it only gains the new
  // prefix.
  if (long_path.substr(0, kLongPrefix.size()) == kLongPrefix) long_path.remove_prefix(kLongPrefix.size());
  path += long_path;
  return path;
}

bool RenameByHandle(HANDLE file, HANDLE root, std::wstring_view name, bool replace,
                    std::vector<unsigned char>& buffer, DWORD* error) {
  const std::size_t name_bytes = name.size() * sizeof(wchar_t);
  buffer.assign(sizeof(FILE_RENAME_INFO) + name_bytes, 0);
  auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
  rename->ReplaceIfExists = replace ? TRUE : FALSE;
  rename->RootDirectory = root;
  // The length is in bytes, not characters: "ab" gives 4 with two-byte wchar_t.
  rename->FileNameLength = static_cast<DWORD>(name_bytes);
  std::copy(name.begin(), name.end(), rename->FileName);
  if (SetFileInformationByHandle(file, FileRenameInfo, rename, static_cast<DWORD>(buffer.size()))) {
    return true;
  }
  *error = GetLastError();
  return false;
}

}  // namespace host
