/*
 * Describes paths, lists folders and reads files for the packer through Win32 calls, with UTF-8
 * text outside and wide text at the system's border. An item is identified by its volume serial
 * number and file index. ListFolder and InputFile::Open compare that identity with the one seen
 * earlier, on the handle they have just opened, and refuse a replacement. Failures leave a text in
 * `reason`. Read and Seek need an Open that succeeded.
 */
#include <windows.h>

#include <cstring>
#include <vector>

#include "tools/common/system/native_path.h"
#include "tools/common/system/system_error.h"
#include "tools/common/system/wide_text_win32.h"
#include "tools/psarc-pack/pack_system.h"

namespace archive_builder {
namespace {

using host::Utf8;
using host::Wide;

// Other programs may go on reading, writing, renaming or deleting what is open here, so opening
// does not fail merely because one of them has it open for that.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Owns one handle and closes it at the end of the scope. Copying is barred because two holders
// would close the same handle twice. CreateFileW reports failure as INVALID_HANDLE_VALUE, not
// null, and that value is never closed.
class HandleHolder {
 public:
  explicit HandleHolder(HANDLE handle) : handle_(handle) {}
  HandleHolder(const HandleHolder&) = delete;
  HandleHolder& operator=(const HandleHolder&) = delete;
  ~HandleHolder() {
    if (IsOpen()) CloseHandle(handle_);
  }
  bool IsOpen() const { return handle_ != INVALID_HANDLE_VALUE; }
  HANDLE Get() const { return handle_; }

 private:
  HANDLE handle_;
};

std::string LastReason() { return host::LastSystemReason(); }

PathItem ItemOf(const BY_HANDLE_FILE_INFORMATION& info) {
  PathItem item;
  // The high half is widened before the shift, which would otherwise push it out of 32 bits: high
  // 1 and low 2 give 4294967298.
  item.identity = FileIdentity{info.dwVolumeSerialNumber,
                               (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow, true};
  // Tested before the folder attribute, because a junction or a link to a folder carries both and
  // would otherwise count as a plain folder.
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    item.kind = NodeKind::kLink;
  } else if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    item.kind = NodeKind::kFolder;
  } else {
    item.kind = NodeKind::kFile;
    item.size = (std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
  }
  return item;
}

// What the open handle names; kNone with the reason when the system does not say.
PathItem ItemOfHandle(HANDLE handle, std::string* reason) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(handle, &info)) {
    *reason = LastReason();
    return PathItem{};
  }
  return ItemOf(info);
}

// Opens `path` for its attributes only; `follow` false: a link itself, not its target.
HANDLE OpenForAttributes(const std::string& path, bool follow) {
  // CreateFileW opens a folder only with FILE_FLAG_BACKUP_SEMANTICS; files open with it just as
  // well.
  const DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (follow ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
  return CreateFileW(Wide(path).c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                     flags, nullptr);
}

PathItem Inspect(const std::string& path, bool follow, std::string* reason) {
  const HandleHolder handle(OpenForAttributes(path, follow));
  if (!handle.IsOpen()) {
    *reason = LastReason();
    return PathItem{};
  }
  return ItemOfHandle(handle.Get(), reason);
}

// Compares code units without regard to the locale. The lengths are passed, so neither text is
// read up to a terminator.
bool EqualIgnoringCase(const std::wstring& a, const std::wstring& b) {
  return CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(),
                              static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

}  // namespace

std::string SystemPath(const std::string& typed) { return host::NativePath(typed, ""); }

std::string JoinPath(const std::string& folder, const std::string& name) {
  std::string joined = folder;
  // Slashes inside `name` become backslashes, while `folder` is kept as it stands: "a" and "b/c"
  // give "a\b\c". An empty folder gets no separator, so the name stays relative.
  if (!joined.empty() && joined.back() != '\\') joined += '\\';
  for (char c : name) joined += c == '/' ? '\\' : c;
  return joined;
}

PathItem InspectPath(const std::string& path, std::string* reason) {
  return Inspect(path, false, reason);
}

PathItem InspectTarget(const std::string& path, std::string* reason) {
  return Inspect(path, true, reason);
}

std::string ResolvedPath(const std::string& path, std::string* reason) {
  const HandleHolder handle(OpenForAttributes(path, true));
  if (!handle.IsOpen()) {
    *reason = LastReason();
    return std::string();
  }
  const DWORD flags = FILE_NAME_NORMALIZED | VOLUME_NAME_DOS;
  // With no buffer the call returns the size needed, counting the terminating null; with one that
  // fits it returns the length without it. For a path of 19 characters `needed` is 20 and `length`
  // 19. A `length` not below `needed` means the path grew between the two calls.
  const DWORD needed = GetFinalPathNameByHandleW(handle.Get(), nullptr, 0, flags);
  std::wstring resolved(needed, L'\0');
  const DWORD length = GetFinalPathNameByHandleW(handle.Get(), resolved.data(), needed, flags);
  if (needed == 0 || length == 0 || length >= needed) {
    *reason = LastReason();
    return std::string();
  }
  resolved.resize(length);
  return Utf8(resolved);
}

bool LiesBelow(const std::string& path, const std::string& folder) {
  const std::wstring wide_path = Wide(path);
  std::wstring prefix = Wide(folder);
  // The separator ends the last name: "c:\data\x" lies below "C:\Data", but "C:\Database" and
  // "C:\Data" itself do not. An empty folder becomes "\" here, so it does not take in every path.
  if (prefix.empty() || prefix.back() != L'\\') prefix += L'\\';
  return wide_path.size() > prefix.size() &&
         EqualIgnoringCase(wide_path.substr(0, prefix.size()), prefix);
}

bool ListFolder(const std::string& path, const FileIdentity& expected,
                std::vector<FolderEntry>* entries, std::string* reason) {
  const HandleHolder folder(CreateFileW(Wide(path).c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES,
                                        kShareAll, nullptr, OPEN_EXISTING,
                                        FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
                                        nullptr));
  if (!folder.IsOpen()) {
    *reason = LastReason();
    return false;
  }
  const PathItem opened = ItemOfHandle(folder.Get(), reason);
  if (opened.kind != NodeKind::kFolder || !(opened.identity == expected)) {
    *reason = "it was replaced while it was being read";
    return false;
  }
  // The listing of an open folder gives each entry's file number, so that no entry needs an
  // open of its own to be known again when it is read.
  std::vector<std::uint64_t> buffer(64 * 1024 / sizeof(std::uint64_t));
  // The restart class begins at the first entry. After one successful call `what` changes to the
  // class that continues; keeping the first would return the same entries for ever.
  FILE_INFO_BY_HANDLE_CLASS what = FileIdBothDirectoryRestartInfo;
  for (;;) {
    if (!GetFileInformationByHandleEx(folder.Get(), what, buffer.data(),
                                      static_cast<DWORD>(buffer.size() * sizeof(std::uint64_t)))) {
      if (GetLastError() == ERROR_NO_MORE_FILES) return true;
      *reason = LastReason();
      return false;
    }
    what = FileIdBothDirectoryInfo;
    // The records hold 64-bit fields, so the buffer is made of 64-bit elements to be aligned for
    // them, and walked as bytes.
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(buffer.data());
    for (;;) {
      const auto* info = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(bytes);
      // The name has no terminator and its length is in bytes: 10 bytes are 5 characters.
      const std::wstring name(info->FileName, info->FileNameLength / sizeof(wchar_t));
      if (name != L"." && name != L"..") {
        FolderEntry entry;
        entry.name = Utf8(name);
        // A listed entry carries no volume number, so the folder's is used. Together they must
        // equal what ItemOf makes of the opened file, or InputFile::Open would refuse every file
        // listed here.
        entry.item.identity = FileIdentity{opened.identity.device,
                                           static_cast<std::uint64_t>(info->FileId.QuadPart), true};
        // The order follows ItemOf: a link to a folder is a link first.
        if ((info->FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
          entry.item.kind = NodeKind::kLink;
        } else if ((info->FileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
          entry.item.kind = NodeKind::kFolder;
        } else if ((info->FileAttributes & FILE_ATTRIBUTE_DEVICE) != 0) {
          entry.item.kind = NodeKind::kOther;
        } else {
          entry.item.kind = NodeKind::kFile;
          entry.item.size = static_cast<std::uint64_t>(info->EndOfFile.QuadPart);
        }
        entries->push_back(entry);
      }
      if (info->NextEntryOffset == 0) break;
      // The offset counts from the start of this record, not of the buffer.
      bytes += info->NextEntryOffset;
    }
  }
}

InputFile::~InputFile() {
  if (open_) CloseHandle(handle_);
}

bool InputFile::Open(const std::string& path, const PathItem& expected, std::string* reason) {
  // A reparse point put in the file's place is opened as itself, and then refused.
  HANDLE file = CreateFileW(Wide(path).c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                            FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    *reason = LastReason();
    return false;
  }
  handle_ = file;
  // Set before the checks, so that the destructor closes the handle when one of them refuses the
  // file.
  open_ = true;
  const PathItem found = ItemOfHandle(file, reason);
  // ItemOfHandle has already given the reason, which the texts below would replace.
  if (found.kind == NodeKind::kNone) return false;
  if (found.kind == NodeKind::kLink) {
    *reason = "a link was put in its place";
    return false;
  }
  if (found.kind != NodeKind::kFile || !(found.identity == expected.identity)) {
    *reason = "another file was put in its place";
    return false;
  }
  return true;
}

std::int64_t InputFile::Read(std::uint8_t* bytes, std::size_t count, std::string* reason) {
  DWORD got = 0;
  // `count` is narrowed to 32 bits, so a single call has to ask for less than 4 GiB. At the end of
  // the file the call succeeds with 0 bytes.
  if (!ReadFile(handle_, bytes, static_cast<DWORD>(count), &got, nullptr)) {
    *reason = LastReason();
    return -1;
  }
  return got;
}

bool InputFile::Seek(std::uint64_t offset, std::string* reason) {
  LARGE_INTEGER distance;
  distance.QuadPart = static_cast<LONGLONG>(offset);
  if (!SetFilePointerEx(handle_, distance, nullptr, FILE_BEGIN)) {
    *reason = LastReason();
    return false;
  }
  return true;
}

}  // namespace archive_builder
