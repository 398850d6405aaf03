#include <fcntl.h>
#include <io.h>
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <memory>
#include <string>

#include "tools/common/system/archive_file.h"
#include "tools/common/system/command_line.h"
#include "tools/common/system/contents_heap.h"
#include "tools/common/system/freed_memory.h"
#include "tools/common/system/name_comparison.h"
#include "tools/common/system/native_path.h"
#include "tools/common/system/process_id.h"
#include "tools/common/system/processor_count.h"
#include "tools/common/system/standard_output_mode.h"
#include "tools/common/system/system_error.h"
#include "tools/common/system/write_failures.h"
#include "tools/common/system/wide_text_win32.h"

namespace host {
namespace {

// One code point as UTF-16; returns the number of units (1 or 2).
int ToUtf16(char32_t c, wchar_t units[2]) {
  if (c < 0x10000) {
    units[0] = static_cast<wchar_t>(c);
    return 1;
  }
  c -= 0x10000;
  units[0] = static_cast<wchar_t>(0xD800 + (c >> 10));
  units[1] = static_cast<wchar_t>(0xDC00 + (c & 0x3FF));
  return 2;
}

}  // namespace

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

// GlobalAlloc keeps small freed blocks in its heap, and larger ones are the system's to give.
void KeepFreedMemoryForReuse() {}

std::uint64_t ThisProcessId() { return GetCurrentProcessId(); }

unsigned ProcessorCount() {
  SYSTEM_INFO system;
  GetSystemInfo(&system);
  return system.dwNumberOfProcessors == 0 ? 1 : system.dwNumberOfProcessors;
}

// Under Wine, `psarc-host.exe test -q --jobs N` of 100,000 entries of 4 KiB took 0.47 s on one
// job, 0.83 s on two and 2.8 to 4.1 s on fifteen; of 5,000 entries of 64 KiB, 0.33 s on two
// and 0.51 s on fifteen.
std::uint64_t EntryBytesForEachWorker() { return 32 * 1024; }

void UseBinaryStandardStreams() {
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
}

// Windows raises no signal for a failed write.
void TakeFailedWritesAsErrors() {}

std::string SystemReason(unsigned long code) {
  wchar_t* text = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  if (length == 0 || text == nullptr) return "system error " + std::to_string(code);
  std::string reason = Utf8(text, length);
  LocalFree(text);
  // The system's texts end in ".\r\n"; a message goes on after them.
  while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' ||
                             reason.back() == ' ' || reason.back() == '.')) {
    reason.pop_back();
  }
  return reason;
}

std::string LastSystemReason() { return SystemReason(GetLastError()); }

std::vector<std::string> Utf8Arguments(int argc, char** argv) {
  int count = 0;
  const std::unique_ptr<wchar_t*, decltype(&LocalFree)> wide(
      CommandLineToArgvW(GetCommandLineW(), &count), &LocalFree);
  // Without the system's split, the ANSI arguments are all there is.
  if (wide == nullptr) return std::vector<std::string>(argv, argv + argc);
  std::vector<std::string> arguments;
  for (int i = 0; i < count; ++i) arguments.push_back(Utf8(wide.get()[i], wcslen(wide.get()[i])));
  return arguments;
}

bool BackslashSeparatesFolders() { return true; }

bool SameCharacter(char32_t a, char32_t b) {
  if (a == b) return true;
  // Stand-ins for bytes that are no UTF-8 (lone surrogates) are equal only to themselves.
  if ((a >= 0xD800 && a <= 0xDFFF) || (b >= 0xD800 && b <= 0xDFFF)) return false;
  wchar_t left[2];
  wchar_t right[2];
  const int left_length = ToUtf16(a, left);
  const int right_length = ToUtf16(b, right);
  // The comparison NTFS makes of names: each unit upper-cased by the system's own table.
  return CompareStringOrdinal(left, left_length, right, right_length, TRUE) == CSTR_EQUAL;
}

}  // namespace host
