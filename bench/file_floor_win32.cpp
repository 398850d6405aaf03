/*
 * The Windows half of the floor. MakeFloorPath does the costly path work ahead of time, and the
 * write functions then create each file with CREATE_NEW, so that two names the file system holds
 * to be one show up as an error and not as an overwrite. Both functions answer that error by
 * trying a numbered name; other failures to create or rename end the program.
 */
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <vector>
#include <cstdlib>

#include "bench/file_floor.h"
#include "bench/file_floor_platform.h"
#include "tools/common/system/nt_file_names_win32.h"
#include "tools/common/system/wide_text_win32.h"

namespace bench {

FloorPath MakeFloorPath(const std::string& folder, const std::string& relative) {
  // The long-path form psarc-host writes through, made once here.
  std::wstring wide_folder = host::Wide(folder);
  // With no buffer the call returns the length needed with the closing null, and the second call
  // returns the length without it, which is why the string is resized again. For C:\out these are
  // 8 and 7.
  const DWORD needed = GetFullPathNameW(wide_folder.c_str(), 0, nullptr, nullptr);
  std::wstring absolute(needed, L'\0');
  absolute.resize(GetFullPathNameW(wide_folder.c_str(), needed, absolute.data(), nullptr));
  std::wstring path = L"\\\\?\\" + absolute + L"\\" + host::Wide(relative);
  for (wchar_t& c : path) {
    if (c == L'/') c = L'\\';
  }
  return path;
}

void MakeFloorFolder(const FloorPath& path) { CreateDirectoryW(path.c_str(), nullptr); }

namespace {

void WriteAll(HANDLE file, const char* bytes, std::uint64_t size) {
  while (size > 0) {
    // WriteFile takes a 32-bit count, so larger files go in pieces of at most 1 GiB: 2.5 GiB is
    // written as 1, 1 and 0.5.
    const DWORD piece = size > (1u << 30) ? (1u << 30) : static_cast<DWORD>(size);
    DWORD written = 0;
    if (!WriteFile(file, bytes, piece, &written, nullptr) || written == 0) break;
    size -= written;
  }
}

[[noreturn]] void Fail(const char* what, const FloorPath& path) {
  std::fprintf(stderr, "psarc-bench: cannot %s %s\n", what, host::Utf8(path).c_str());
  std::exit(1);
}

}  // namespace

// As psarc-host gives a finished file its name: on a handle of its own, refusing a taken name.
void WriteFloorFileThenRename(const FloorPath& temporary, const FloorPath& path, const char* bytes,
                              std::uint64_t size) {
  HANDLE file = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) Fail("create", temporary);
  WriteAll(file, bytes, size);
  // This handle was opened with share mode 0, so the open below would fail while it is still held.
  CloseHandle(file);
  // Renaming by handle needs DELETE access on the handle, which the one used for writing did not
  // ask for.
  HANDLE named = CreateFileW(temporary.c_str(), DELETE | SYNCHRONIZE,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (named == INVALID_HANDLE_VALUE) Fail("open", temporary);
  std::vector<unsigned char> buffer;
  // Tries the name itself, then "name (2)", "name (3)" and so on. The number goes after the
  // extension, and only the two errors for a taken name lead to another round.
  for (unsigned number = 1;; ++number) {
    // Names the file system takes as one land beside each other, as psarc-host's do.
    const std::wstring target =
        host::NtPath(path) + (number == 1 ? L"" : L" (" + std::to_wstring(number) + L")");
    DWORD error = 0;
    if (host::RenameByHandle(named, nullptr, target, false, buffer, &error)) break;
    if (error != ERROR_ALREADY_EXISTS && error != ERROR_FILE_EXISTS) Fail("rename to", path);
  }
  CloseHandle(named);
}

void WriteFloorFile(const FloorPath& path, const char* bytes, std::uint64_t size) {
  // Names the file system takes as one (letter case, short names) land beside each other, as
  // psarc-host's do: the file system says so by refusing the second.
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  // The plain name was the first try, so numbering starts at 2. An error other than a taken name
  // leaves the loop and is reported below.
  for (unsigned number = 2; file == INVALID_HANDLE_VALUE && GetLastError() == ERROR_FILE_EXISTS;
       ++number) {
    file = CreateFileW((path + L" (" + std::to_wstring(number) + L")").c_str(), GENERIC_WRITE, 0,
                       nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  }
  if (file == INVALID_HANDLE_VALUE) {
    std::fprintf(stderr, "psarc-bench: cannot create %s\n", host::Utf8(path).c_str());
    std::exit(1);
  }
  while (size > 0) {
    const DWORD piece = size > (1u << 30) ? (1u << 30) : static_cast<DWORD>(size);
    DWORD written = 0;
    if (!WriteFile(file, bytes, piece, &written, nullptr) || written == 0) break;
    size -= written;
  }
  CloseHandle(file);
}

int RunProgram(const std::vector<std::string>& arguments) {
  std::wstring command;
  for (const std::string& argument : arguments) command += L"\"" + host::Wide(argument) + L"\" ";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  // CreateProcessW may write into its command line, so it gets the local string's own buffer. With
  // no application name given, the program is taken from the first quoted argument.
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                      &startup, &process)) {
    return -1;
  }
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD status = 0;
  GetExitCodeProcess(process.hProcess, &status);
  // Both handles belong to the caller and are closed separately; the exit code must be read before
  // the process handle goes.
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return static_cast<int>(status);
}

}  // namespace bench
