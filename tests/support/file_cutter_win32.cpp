/*
 * Cuts a file under Wine by running Linux's truncate on it, and keeps the requested archive in an
 * environment variable. CutFile looks up Wine's two path translators, turns the archive's path
 * into a Linux one, starts the program and polls the file's length until it is the one asked for.
 * Without the translators it returns false.
 */
#include <windows.h>

#include <string>

#include "tests/support/file_cutter.h"

namespace testing_support {
namespace {

constexpr char kCutVariable[] = "PSARC_TEST_CUT_ARCHIVE";

// Wine's own translation between its drive letters and Linux paths; missing on Windows.
using UnixFileName = char*(CDECL*)(const WCHAR*);
using DosFileName = WCHAR*(CDECL*)(const char*);

std::wstring Wide(const std::string& text) {
  // Sized at one unit for each input byte, then trimmed to what was converted; a failed conversion
  // gives an empty string.
  std::wstring wide(text.size(), L'\0');
  const int length = MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()),
                                         wide.data(), static_cast<int>(wide.size()));
  wide.resize(static_cast<std::size_t>(length > 0 ? length : 0));
  return wide;
}

std::uint64_t LengthOf(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  // UINT64_MAX marks a file whose attributes cannot be read.
  if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return UINT64_MAX;
  // A high half of 1 and a low half of 5 give 4294967301.
  return (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

}  // namespace

bool CutFile(const std::string& path, std::uint64_t length) {
  HMODULE kernel = GetModuleHandleA("kernel32.dll");
  const auto unix_name =
      reinterpret_cast<UnixFileName>(
      reinterpret_cast<void*>(GetProcAddress(kernel, "wine_get_unix_file_name")));
  const auto dos_name =
      reinterpret_cast<DosFileName>(
      reinterpret_cast<void*>(GetProcAddress(kernel, "wine_get_dos_file_name")));
  if (unix_name == nullptr || dos_name == nullptr) return false;
  char* unix_path = unix_name(Wide(path).c_str());
  WCHAR* truncate_program = dos_name("/usr/bin/truncate");
  bool started = false;
  if (unix_path != nullptr && truncate_program != nullptr) {
    // CreateProcessW may write to its command line, so it needs a buffer of its own.
    std::wstring command =
        L"truncate -s " + std::to_wstring(length) + L" \"" + Wide(unix_path) + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    started = CreateProcessW(truncate_program, command.data(), nullptr, nullptr, FALSE, 0,
                             nullptr, nullptr, &startup, &process) != 0;
    if (started) {
      WaitForSingleObject(process.hProcess, INFINITE);
      CloseHandle(process.hThread);
      CloseHandle(process.hProcess);
    }
  }
  HANDLE heap = GetProcessHeap();
  // Wine allocates both names on the process heap and leaves them to the caller to free.
  if (unix_path != nullptr) HeapFree(heap, 0, unix_path);
  if (truncate_program != nullptr) HeapFree(heap, 0, truncate_program);
  // Wine hands back a handle that does not wait for a Linux program; the length tells when it
  // has run.
  for (int tries = 0; started && tries < 500 && LengthOf(path) != length; ++tries) Sleep(10);
  // The wait ends after 500 sleeps of 10 ms, about five seconds, so the length decides once more.
  return started && LengthOf(path) == length;
}

void RequestCut(const std::string& path) {
  SetEnvironmentVariableA(kCutVariable, path.empty() ? nullptr : path.c_str());
}

std::string RequestedCut() {
  char path[MAX_PATH * 4] = {};
  const DWORD length = GetEnvironmentVariableA(kCutVariable, path, sizeof path);
  // When the buffer is too small, the call returns the size needed, which counts here as no
  // request.
  return length == 0 || length >= sizeof path ? "" : std::string(path, length);
}

}  // namespace testing_support
