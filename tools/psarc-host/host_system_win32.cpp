/*
 * Supplies the Windows side of the host's system calls: archive handles and views, output files,
 * folders and path forms. Paths arrive as UTF-8 and are widened for each call; NativePath builds
 * the "\\?\" form that CreateFolders relies on when it looks for backslashes and the drive root.
 * OutputFile remembers its first failure, so the result of Close covers every earlier Write as
 * well.
 */
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <string>

#include "tools/psarc-host/host_system.h"
#include "tools/psarc-host/wide_text_win32.h"

namespace host {

platform::FileHandle OpenArchiveFile(const std::string& path) {
  // The same long-path form as the output, so that any name or length that can be written can
  // also be read.
  HANDLE file = CreateFileW(Wide(NativePath(path, "")).c_str(), GENERIC_READ, FILE_SHARE_READ,
                            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  // CreateFileW reports failure as INVALID_HANDLE_VALUE, which is not null, while callers are
  // promised null.
  return file == INVALID_HANDLE_VALUE ? nullptr : file;
}

void CloseArchiveFile(platform::FileHandle file) {
  if (file != nullptr) CloseHandle(file);
}

MappedView::MappedView(platform::FileHandle file, std::uint64_t offset, std::size_t length) {
  if (length == 0) return;
  SYSTEM_INFO system;
  GetSystemInfo(&system);
  const std::uint64_t granularity = system.dwAllocationGranularity;
  // A view must start at a multiple of the allocation granularity, which is coarser than a page.
  // With 65536, offset 70000 and length 100 map 4564 bytes from 65536, and bytes_ points 4464
  // bytes in.
  const std::uint64_t base_offset = offset - offset % granularity;
  base_length_ = static_cast<std::size_t>(offset - base_offset) + length;
  // The two zero sizes make the mapping object cover the whole file; only the view below is
  // limited to the wanted range.
  mapping_ = CreateFileMappingW(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
  if (mapping_ == nullptr) return;
  base_ = MapViewOfFile(mapping_, FILE_MAP_READ, static_cast<DWORD>(base_offset >> 32),
                        static_cast<DWORD>(base_offset & 0xFFFFFFFFu), base_length_);
  // mapping_ stays set here, and the destructor closes it even though no view was made.
  if (base_ == nullptr) return;
  bytes_ = static_cast<const std::uint8_t*>(base_) + (offset - base_offset);
}

MappedView::~MappedView() {
  if (base_ != nullptr) UnmapViewOfFile(base_);
  if (mapping_ != nullptr) CloseHandle(mapping_);
}

// CREATE_ALWAYS empties a file that already exists, so any question about keeping it has to be
// settled before construction. The share mode of 0 keeps others from opening the file until Close.
OutputFile::OutputFile(const std::string& path)
    : file_(reinterpret_cast<std::intptr_t>(CreateFileW(Wide(path).c_str(), GENERIC_WRITE, 0,
                                                        nullptr, CREATE_ALWAYS,
                                                        FILE_ATTRIBUTE_NORMAL, nullptr))) {}

OutputFile::~OutputFile() { Close(); }

bool OutputFile::IsOpen() const {
  return reinterpret_cast<HANDLE>(file_) != INVALID_HANDLE_VALUE;
}

bool OutputFile::Write(const void* bytes, std::size_t length) {
  const auto* cursor = static_cast<const char*>(bytes);
  while (length > 0 && !failed_) {
    // WriteFile takes 32-bit counts; large entries go in pieces.
    const DWORD piece = length > (1u << 30) ? (1u << 30) : static_cast<DWORD>(length);
    DWORD written = 0;
    // A successful call that wrote nothing counts as a failure too; otherwise length would never
    // shrink and the loop would not end.
    if (!WriteFile(reinterpret_cast<HANDLE>(file_), cursor, piece, &written, nullptr) ||
        written == 0) {
      failed_ = true;
      break;
    }
    cursor += written;
    length -= written;
  }
  return !failed_;
}

bool OutputFile::Close() {
  HANDLE file = reinterpret_cast<HANDLE>(file_);
  // A second Close, such as the destructor's after an explicit one, closes nothing and repeats the
  // earlier result.
  if (file == INVALID_HANDLE_VALUE) return !failed_;
  if (!CloseHandle(file)) failed_ = true;
  file_ = reinterpret_cast<std::intptr_t>(INVALID_HANDLE_VALUE);
  return !failed_;
}

std::string NativePath(const std::string& folder, const std::string& relative) {
  // "\\?\" paths skip the 260-character limit but take no '/' and no relative parts, so the
  // folder is made absolute first.
  std::wstring wide_folder = Wide(folder.empty() ? "." : folder);
  // With no buffer the call returns the size including the terminating null; the second call
  // returns the length without it, hence the resize.
  const DWORD needed = GetFullPathNameW(wide_folder.c_str(), 0, nullptr, nullptr);
  std::wstring absolute(needed, L'\0');
  const DWORD length = GetFullPathNameW(wide_folder.c_str(), needed, absolute.data(), nullptr);
  absolute.resize(length);
  std::string joined = Utf8(absolute);
  if (joined.rfind("\\\\?\\", 0) != 0) {
    // "C:\out" becomes "\\?\C:\out", and "\\server\share" becomes "\\?\UNC\server\share", its two
    // leading backslashes dropped.
    joined = joined.rfind("\\\\", 0) == 0 ? "\\\\?\\UNC\\" + joined.substr(2) : "\\\\?\\" + joined;
  }
  if (relative.empty()) return joined;
  if (joined.back() != '\\') joined += '\\';
  for (char c : relative) joined += c == '/' ? '\\' : c;
  return joined;
}

bool CreateFolders(const std::string& native_path) {
  const std::wstring wide = Wide(native_path);
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES) return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  // In "\\?\C:\a" the last backslash is at 6, so the recursion stops; in "\\?\C:\a\b" it is at 8,
  // and "\\?\C:\a" is made first. The result for the parent is ignored, because the creation below
  // fails without it.
  const std::size_t slash = native_path.find_last_of('\\');
  // Stop at the "\\?\C:" root: it exists or nothing can be made.
  if (slash != std::string::npos && slash > 6) CreateFolders(native_path.substr(0, slash));
  if (CreateDirectoryW(wide.c_str(), nullptr)) return true;
  // Another thread or process may have made the folder since the first look, which makes
  // CreateDirectoryW fail although the folder is there.
  const DWORD after = GetFileAttributesW(wide.c_str());
  return after != INVALID_FILE_ATTRIBUTES && (after & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

PathKind KindOfPath(const std::string& native_path) {
  const DWORD attributes = GetFileAttributesW(Wide(native_path).c_str());
  // This test has to come first: INVALID_FILE_ATTRIBUTES has every bit set and would pass as a
  // folder. Any failed query gives kNone, not just a missing path.
  if (attributes == INVALID_FILE_ATTRIBUTES) return PathKind::kNone;
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return PathKind::kFolder;
  if ((attributes & FILE_ATTRIBUTE_DEVICE) != 0) return PathKind::kOther;
  return PathKind::kFile;
}

bool FileNamesIgnoreCase() { return true; }
bool FileNamesFollowWindowsRules() { return true; }

unsigned ProcessorCount() {
  SYSTEM_INFO system;
  GetSystemInfo(&system);
  return system.dwNumberOfProcessors == 0 ? 1 : system.dwNumberOfProcessors;
}


// In text mode the C runtime would write each LF as CR LF and so alter entry bytes.
void UseBinaryStdout() { _setmode(_fileno(stdout), _O_BINARY); }

}  // namespace host
