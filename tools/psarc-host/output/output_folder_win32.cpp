#include <windows.h>
#include <winternl.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tools/psarc-host/output/output_folder_system.h"
#include "tools/psarc-host/system/native_path.h"
#include "tools/psarc-host/system/wide_text_win32.h"

// Windows resolves a name inside a folder as its own file system sees it: letter case by its
// upper-case table, 8.3 short names, trailing dots. Every decision about a taken name therefore
// comes from asking it (CREATE_NEW, a MoveFileEx that refuses a taken name, FindFirstFile for the
// name a file is really stored under), never from comparing strings here.
namespace host {
namespace {

HANDLE Handle(std::intptr_t file) { return reinterpret_cast<HANDLE>(file); }

// What stands at `path`, without opening it and without following a reparse point; `stored`
// is the name the file system keeps for it (the long name, in its own letter case).
bool Find(const std::wstring& path, WIN32_FIND_DATAW* found) {
  HANDLE search = FindFirstFileW(path.c_str(), found);
  if (search == INVALID_HANDLE_VALUE) return false;
  FindClose(search);
  return true;
}

NodeKind KindOf(DWORD attributes) {
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return NodeKind::kLink;
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return NodeKind::kFolder;
  if ((attributes & FILE_ATTRIBUTE_DEVICE) != 0) return NodeKind::kOther;
  return NodeKind::kFile;
}

FileIdentity IdentityAt(const std::wstring& path) {
  // No access asked for: the attributes are enough, and no reparse point is followed.
  HANDLE file = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
                            nullptr);
  if (file == INVALID_HANDLE_VALUE) return {};
  BY_HANDLE_FILE_INFORMATION information{};
  const bool known = GetFileInformationByHandle(file, &information) != 0;
  CloseHandle(file);
  if (!known) return {};
  return {information.dwVolumeSerialNumber,
          (static_cast<std::uint64_t>(information.nFileIndexHigh) << 32) | information.nFileIndexLow,
          true};
}

// Creates `path` and the folders above it; true when it was there already.
bool CreateFolders(const std::wstring& path) {
  if (GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES) return true;
  const std::size_t slash = path.find_last_of(L'\\');
  // Stop at the "\\?\C:" root: it exists or nothing can be made.
  if (slash != std::wstring::npos && slash > 6) CreateFolders(path.substr(0, slash));
  CreateDirectoryW(path.c_str(), nullptr);
  return false;
}

// `folder`\`name` as the system takes it, in `buffer`, which keeps its room from file to file.
const wchar_t* PathIn(const std::wstring& folder, std::string_view name, std::wstring& buffer) {
  buffer.assign(folder);
  buffer += L'\\';
  const int count = static_cast<int>(name.size());
  const int length = MultiByteToWideChar(CP_UTF8, 0, name.data(), count, nullptr, 0);
  const std::size_t at = buffer.size();
  buffer.resize(at + static_cast<std::size_t>(length));
  MultiByteToWideChar(CP_UTF8, 0, name.data(), count, &buffer[at], length);
  return buffer.c_str();
}

}  // namespace

FileIdentity IdentityOfFile(const std::string& path) { return IdentityAt(Wide(NativePath(path, ""))); }

OutputDirectory::OutputDirectory(std::intptr_t handle, std::string path, std::string key)
    : handle_(handle), path_(std::move(path)), wide_path_(Wide(path_)), key_(std::move(key)) {}

OutputDirectory::~OutputDirectory() = default;

std::unique_ptr<OutputDirectory> OutputDirectory::OpenRoot(const std::string& path, bool* existed,
                                                           SystemCode* error) {
  const std::string absolute = NativePath(path, "");
  const std::wstring wide = Wide(absolute);
  *existed = CreateFolders(wide);
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    *error = attributes == INVALID_FILE_ATTRIBUTES ? GetLastError() : ERROR_DIRECTORY;
    return nullptr;
  }
  return std::unique_ptr<OutputDirectory>(new OutputDirectory(0, absolute, "."));
}

std::unique_ptr<OutputDirectory> OutputDirectory::OpenChild(const std::string& name, bool* existed,
                                                            NodeKind* in_the_way,
                                                            SystemCode* error) const {
  const std::string path = path_ + "\\" + name;
  const std::wstring wide = Wide(path);
  *in_the_way = NodeKind::kNone;
  // A folder just made is stored as named and is no reparse point: nothing to ask.
  if (CreateDirectoryW(wide.c_str(), nullptr)) {
    *existed = false;
    return std::unique_ptr<OutputDirectory>(new OutputDirectory(0, path, key_ + "\\" + name));
  }
  *existed = GetLastError() == ERROR_ALREADY_EXISTS;
  WIN32_FIND_DATAW found{};
  if (!Find(wide, &found)) {
    *error = GetLastError();
    return nullptr;
  }
  const NodeKind kind = KindOf(found.dwFileAttributes);
  if (kind != NodeKind::kFolder) {
    *in_the_way = kind;
    *error = ERROR_DIRECTORY;
    return nullptr;
  }
  return std::unique_ptr<OutputDirectory>(
      new OutputDirectory(0, path, key_ + "\\" + Utf8(found.cFileName)));
}

Node OutputDirectory::Inspect(const std::string& name, const FileIdentity& archive) const {
  const std::wstring path = Wide(path_ + "\\" + name);
  WIN32_FIND_DATAW found{};
  if (!Find(path, &found)) return {};
  Node node;
  node.kind = KindOf(found.dwFileAttributes);
  node.key = key_ + "\\" + Utf8(found.cFileName);
  if (node.kind == NodeKind::kFile && archive.known) {
    const FileIdentity identity = IdentityAt(path);
    node.is_archive = identity.known && identity.device == archive.device &&
                      identity.number == archive.number;
  }
  return node;
}

std::unique_ptr<OutputDirectory> OutputDirectory::MakeTemporaryFolder(const std::string& prefix,
                                                                      std::string* name) const {
  // Made new, so nothing else (a link above all) stands there; a taken name tries the next.
  for (unsigned number = 0; number < 1000; ++number) {
    *name = prefix + "folder-" + std::to_string(number);
    const std::string path = path_ + "\\" + *name;
    if (CreateDirectoryW(Wide(path).c_str(), nullptr)) {
      return std::unique_ptr<OutputDirectory>(new OutputDirectory(0, path, key_ + "\\" + *name));
    }
    if (GetLastError() != ERROR_ALREADY_EXISTS) break;
  }
  return nullptr;
}

bool OutputDirectory::Rename(const OutputDirectory& source, const std::string& from,
                             const std::string& to, IfTaken if_taken, SystemCode* error) const {
  const bool replace = if_taken == IfTaken::kReplace;
  // The rename goes to the file system on a handle of the file itself, one call fewer than
  // MoveFileExW, which asks about the names first (about 5 % of a run under Wine). The handle
  // is opened on `from` itself, never on what a link there points to.
  HANDLE file = CreateFileW(Wide(source.path_ + "\\" + from).c_str(), DELETE | SYNCHRONIZE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    *error = GetLastError();
    return false;
  }
  // The new name as the system's own path: "\\?\C:\..." is "\??\C:\..." there.
  const std::wstring target = L"\\??\\" + Wide(path_ + "\\" + to).substr(4);
  std::vector<std::uint8_t> buffer(sizeof(FILE_RENAME_INFO) + target.size() * sizeof(wchar_t));
  auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
  rename->ReplaceIfExists = replace ? TRUE : FALSE;
  rename->RootDirectory = nullptr;
  rename->FileNameLength = static_cast<DWORD>(target.size() * sizeof(wchar_t));
  std::copy(target.begin(), target.end(), rename->FileName);
  const bool renamed = SetFileInformationByHandle(file, FileRenameInfo, rename,
                                                  static_cast<DWORD>(buffer.size())) != 0;
  if (!renamed) *error = GetLastError();
  CloseHandle(file);
  return renamed;
}

void OutputDirectory::Remove(const std::string& name) const {
  DeleteFileW(Wide(path_ + "\\" + name).c_str());
}

void OutputDirectory::RemoveEmptyFolder(const std::string& name) const {
  RemoveDirectoryW(Wide(path_ + "\\" + name).c_str());
}

void OutputDirectory::RemoveStartingWith(const std::string& prefix) const {
  WIN32_FIND_DATAW found{};
  HANDLE search = FindFirstFileW(Wide(path_ + "\\" + prefix + "*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    const std::string name = Utf8(found.cFileName);
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
      Remove(name);
    } else if (KindOf(found.dwFileAttributes) == NodeKind::kFolder) {
      // A folder of temporaries: only its temporaries go, and it with them when nothing else is
      // left. A link so named is never entered.
      const OutputDirectory inside(0, path_ + "\\" + name, key_ + "\\" + name);
      inside.RemoveStartingWith(prefix);
      RemoveEmptyFolder(name);
    }
  } while (FindNextFileW(search, &found));
  FindClose(search);
}

TemporaryFile::~TemporaryFile() { Discard(); }

// Renamed through the open handle, every byte written: a rename by path opens the file once
// more, which under Wine costs as much as creating it.
bool TemporaryFile::CloseAs(const OutputDirectory& folder, std::string_view,
                            std::string_view final_name, SystemCode* error) {
  thread_local std::wstring target;
  thread_local std::vector<unsigned char> buffer;
  PathIn(folder.wide_path_, final_name, target);
  const std::size_t name_bytes = target.size() * sizeof(wchar_t);
  buffer.assign(sizeof(FILE_RENAME_INFO) + name_bytes, 0);
  auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
  rename->ReplaceIfExists = FALSE;
  rename->RootDirectory = nullptr;
  rename->FileNameLength = static_cast<DWORD>(name_bytes);
  std::copy(target.begin(), target.end(), rename->FileName);
  const bool named = SetFileInformationByHandle(Handle(file_), FileRenameInfo, rename,
                                                static_cast<DWORD>(buffer.size())) != 0;
  const SystemCode rename_error = named ? 0 : GetLastError();
  if (!Close(error)) {
    // Named but perhaps not whole: it must not stay under its final name.
    if (named) DeleteFileW(target.c_str());
    return false;
  }
  *error = rename_error;
  return named;
}

void TemporaryFile::Discard() {
  if (Handle(file_) != INVALID_HANDLE_VALUE) CloseHandle(Handle(file_));
  file_ = -1;
}

bool TemporaryFile::Create(const OutputDirectory& folder, std::string_view name,
                           SystemCode* error) {
  // A temporary name is this host's own and never an alias, so it is looked up exactly, without
  // OBJ_CASE_INSENSITIVE, which CreateFileW always asks for: Wine then reads the whole folder for
  // every name that does not exist yet, and this would be a second such read per file. (Windows
  // itself still compares without case; only the lookup's cost differs.) DELETE: the file is
  // renamed through this handle.
  thread_local std::wstring path;
  PathIn(folder.wide_path_, name, path);
  path[1] = L'?';  // "\\?\" to the "\??\" of the object manager
  UNICODE_STRING nt_name{};
  nt_name.Buffer = path.data();
  nt_name.Length = static_cast<USHORT>(path.size() * sizeof(wchar_t));
  nt_name.MaximumLength = nt_name.Length;
  OBJECT_ATTRIBUTES attributes{};
  InitializeObjectAttributes(&attributes, &nt_name, 0, nullptr, nullptr);
  IO_STATUS_BLOCK io{};
  HANDLE file = nullptr;
  const NTSTATUS status = NtCreateFile(
      &file, GENERIC_WRITE | DELETE | SYNCHRONIZE, &attributes, &io, nullptr, FILE_ATTRIBUTE_NORMAL,
      0, FILE_CREATE, FILE_NON_DIRECTORY_FILE | FILE_SYNCHRONOUS_IO_NONALERT, nullptr, 0);
  if (status < 0) {
    *error = RtlNtStatusToDosError(status);
    return false;
  }
  file_ = reinterpret_cast<std::intptr_t>(file);
  return true;
}

bool TemporaryFile::Write(const void* bytes, std::size_t length, SystemCode* error) {
  const auto* cursor = static_cast<const char*>(bytes);
  while (length > 0) {
    // WriteFile takes 32-bit counts; large entries go in pieces.
    const DWORD piece = length > (1u << 30) ? (1u << 30) : static_cast<DWORD>(length);
    DWORD written = 0;
    if (!WriteFile(Handle(file_), cursor, piece, &written, nullptr) || written == 0) {
      *error = written == 0 && GetLastError() == ERROR_SUCCESS ? ERROR_DISK_FULL : GetLastError();
      return false;
    }
    cursor += written;
    length -= written;
  }
  return true;
}

bool TemporaryFile::Close(SystemCode* error) {
  HANDLE file = Handle(file_);
  file_ = -1;
  if (CloseHandle(file)) return true;
  *error = GetLastError();
  return false;
}

std::string TemporaryFile::KeyAs(const OutputDirectory& folder, std::string_view final_name) const {
  // A name that was free is stored just as it was given.
  std::string key = folder.key_;
  key += '\\';
  key += final_name;
  return key;
}

bool IsAlreadyThere(SystemCode code) {
  return code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS;
}

bool IsNoSpace(SystemCode code) {
  return code == ERROR_DISK_FULL || code == ERROR_HANDLE_DISK_FULL || code == ERROR_FILE_TOO_LARGE;
}

}  // namespace host
