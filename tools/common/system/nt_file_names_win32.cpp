/*
 * Names, renames, deletes and locates files through their open handles, and opens them by NT-form
 * names. To tell whether a file stands in a folder, SystemName's answer for the handle goes to
 * StandsDirectlyIn, which compares the parent part as text through NamedIn and, where only letter
 * case differs, opens that parent with CreateIn and compares file identities. The folder name a
 * caller passes must have the form SystemName gives, without a trailing separator.
 */
#include "tools/common/system/nt_file_names_win32.h"

#include <algorithm>

namespace host {

std::wstring NtPath(std::wstring_view long_path) {
  constexpr std::wstring_view kLongPrefix = L"\\\\?\\";
  std::wstring path(L"\\??\\");
  if (long_path.substr(0, kLongPrefix.size()) == kLongPrefix) long_path.remove_prefix(kLongPrefix.size());
  path += long_path;
  return path;
}

bool RenameByHandle(HANDLE file, HANDLE root, std::wstring_view name, bool replace,
                    std::vector<unsigned char>& buffer, DWORD* error) {
  const std::size_t name_bytes = name.size() * sizeof(wchar_t);
  // The struct already holds one character of the name, so the zeroed buffer has room for a
  // terminator too.
  buffer.assign(sizeof(FILE_RENAME_INFO) + name_bytes, 0);
  auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
  rename->ReplaceIfExists = replace ? TRUE : FALSE;
  rename->RootDirectory = root;
  rename->FileNameLength = static_cast<DWORD>(name_bytes);
  std::copy(name.begin(), name.end(), rename->FileName);
  if (SetFileInformationByHandle(file, FileRenameInfo, rename, static_cast<DWORD>(buffer.size()))) {
    return true;
  }
  *error = GetLastError();
  return false;
}

bool SystemName(HANDLE file, std::wstring& buffer) {
  std::vector<unsigned char> answer(4096);
  for (;;) {
    ULONG needed = 0;
    const NTSTATUS status = NtQueryObject(file, ObjectNameInformation, answer.data(),
                                          static_cast<ULONG>(answer.size()), &needed);
    if (status >= 0) break;
    // A needed size above the buffer's means it was too small, so the loop asks again with that
    // much; any other failure gives up.
    if (needed <= answer.size()) return false;
    answer.resize(needed);
  }
  const auto* name = reinterpret_cast<const UNICODE_STRING*>(answer.data());
  // Length counts bytes, and Buffer points into `answer`, so the characters are copied out before
  // it goes.
  buffer.assign(name->Buffer, name->Length / sizeof(wchar_t));
  // A drive's root ends in a separator; no other folder does.
  if (buffer.size() > 1 && buffer.back() == L'\\') buffer.pop_back();
  return true;
}

bool NamedIn(const std::wstring& name, const std::wstring& folder) {
  const std::size_t slash = name.find_last_of(L'\\');
  if (slash == std::wstring::npos) return false;
  // Only the part before the last separator counts: "\Device\X\a\f" has it at 11, and its first 11
  // characters match the folder "\Device\X\a".
  return CompareStringOrdinal(name.c_str(), static_cast<int>(slash), folder.c_str(),
                              static_cast<int>(folder.size()), TRUE) == CSTR_EQUAL;
}

namespace {

// A file index is unique only within its volume, so the serial number must match too; a failed
// query counts as different.
bool SameFile(HANDLE one, HANDLE other) {
  BY_HANDLE_FILE_INFORMATION first{};
  BY_HANDLE_FILE_INFORMATION second{};
  return GetFileInformationByHandle(one, &first) && GetFileInformationByHandle(other, &second) &&
         first.dwVolumeSerialNumber == second.dwVolumeSerialNumber &&
         first.nFileIndexHigh == second.nFileIndexHigh &&
         first.nFileIndexLow == second.nFileIndexLow;
}

}  // namespace

bool StandsDirectlyIn(const std::wstring& name, HANDLE folder, const std::wstring& folder_name) {
  if (!NamedIn(name, folder_name)) return false;
  const std::size_t slash = name.find_last_of(L'\\');
  if (name.compare(0, slash, folder_name) == 0) return true;
  // The parent as named, looked up exactly: only a file system that ignores letter case finds
  // the held folder under the other case.
  HANDLE parent = nullptr;
  // The name is complete, so no root is given; full sharing keeps this brief open from refusing
  // others access.
  if (CreateIn(nullptr, name.substr(0, slash), true, FILE_READ_ATTRIBUTES | SYNCHRONIZE,
               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, FILE_OPEN,
               FILE_DIRECTORY_FILE, &parent, nullptr) < 0) {
    return false;
  }
  const bool same = SameFile(parent, folder);
  CloseHandle(parent);
  return same;
}

bool StandsIn(HANDLE file, HANDLE folder, const std::wstring& folder_name) {
  std::wstring name;
  return SystemName(file, name) && StandsDirectlyIn(name, folder, folder_name);
}

NTSTATUS CreateIn(HANDLE root, const std::wstring& name, bool exact, ACCESS_MASK access,
                  ULONG share, ULONG disposition, ULONG options, HANDLE* opened,
                  ULONG_PTR* what_happened) {
  UNICODE_STRING nt_name{};
  // The string is pointed to, not copied, and its lengths are in bytes without the terminator.
  nt_name.Buffer = const_cast<wchar_t*>(name.c_str());
  nt_name.Length = static_cast<USHORT>(name.size() * sizeof(wchar_t));
  nt_name.MaximumLength = nt_name.Length;
  OBJECT_ATTRIBUTES attributes{};
  InitializeObjectAttributes(&attributes, &nt_name, exact ? 0 : OBJ_CASE_INSENSITIVE, root,
                             nullptr);
  IO_STATUS_BLOCK io{};
  // Synchronous handles need SYNCHRONIZE in `access`, which the caller must include.
  const NTSTATUS status =
      NtCreateFile(opened, access, &attributes, &io, nullptr, FILE_ATTRIBUTE_NORMAL, share,
                   disposition, options | FILE_SYNCHRONOUS_IO_NONALERT, nullptr, 0);
  if (what_happened != nullptr) *what_happened = io.Information;
  return status;
}

// The handle must have been opened with DELETE access.
void DeleteOnClose(HANDLE file) {
  FILE_DISPOSITION_INFO disposition{};
  disposition.DeleteFile = TRUE;
  SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition);
}

}  // namespace host
