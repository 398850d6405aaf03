#include <windows.h>
#include <winternl.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tools/common/system/native_path.h"
#include "tools/common/system/nt_file_names_win32.h"
#include "tools/common/system/wide_text_win32.h"
#include "tools/common/temporary/held_temporary.h"

// Windows resolves a name inside a folder as its own file system sees it: letter case by its
// upper-case table, 8.3 short names, trailing dots. Every decision about a taken name therefore
// comes from asking it (FILE_CREATE, a rename through the file's handle that refuses a taken
// name, FindFirstFile for the name a file is really stored under), never from comparing strings
// here. Each folder is held open, without delete sharing, so that no program can move it away
// while files are made in it relative to its handle; Wine resolves such a handle by its path
// and lets a Linux program swap a folder all the same, so every file is also checked, once, to
// stand in its folder when named, and one that does not is removed through its own handle.
namespace host {

struct OutputDirectory::Held {
  Held(HANDLE open_folder, std::wstring long_path, std::wstring system_name)
      : folder(open_folder), path(std::move(long_path)), nt_name(std::move(system_name)) {}
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;
  ~Held() { CloseHandle(folder); }
  const HANDLE folder;
  const std::wstring path;     // "\\?\C:\...", for the W functions that list and delete
  const std::wstring nt_name;  // the system's own name of it when it was opened
};

namespace {

HANDLE Handle(std::intptr_t file) { return reinterpret_cast<HANDLE>(file); }

// A file the system found somewhere else than it was asked to make or name it.
constexpr DWORD kNotWhereMade = ERROR_CANT_RESOLVE_FILENAME;

// Wine 8 refuses a rename relative to a folder's handle; every rename then goes by the folder's
// path, and the file is checked afterwards.
std::atomic<bool> renames_by_path{false};

// What stands at `path`, without opening it and without following a reparse point; `found`
// gets the name the file system keeps for it (the long name, in its own letter case).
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

// A folder of the output: listed and entered, shared for reading and writing but never for
// deleting, so that it cannot be moved or removed while it is held.
constexpr ACCESS_MASK kFolderAccess =
    FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES | SYNCHRONIZE;
constexpr ULONG kFolderSharing = FILE_SHARE_READ | FILE_SHARE_WRITE;

}  // namespace

FileIdentity IdentityOfFile(const std::string& path) { return IdentityAt(Wide(NativePath(path, ""))); }

OutputDirectory::OutputDirectory(std::unique_ptr<Held> held, std::string key)
    : held_(std::move(held)), key_(std::move(key)) {}

OutputDirectory::~OutputDirectory() = default;

namespace {

// `path` in the "\\?\" form, without a separator at its end: "out\" names the folder "out",
// and names are joined to it with one separator.
std::wstring FolderPath(const std::string& path) {
  std::wstring wide = Wide(NativePath(path, ""));
  while (wide.size() > 6 && wide.back() == L'\\') wide.pop_back();
  return wide;
}

// Opens the folder at `wide` (FolderPath's form), links followed: the folder itself is the
// user's to choose. Null with the code when it is no folder or cannot be opened.
HANDLE OpenFolderAt(const std::wstring& wide, std::wstring* nt_name, SystemCode* error) {
  const std::wstring opened = wide.size() == 6 ? wide + L"\\" : wide;  // a drive's root: "C:\\"
  HANDLE folder = CreateFileW(opened.c_str(), kFolderAccess, kFolderSharing, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (folder == INVALID_HANDLE_VALUE) {
    *error = GetLastError();
    return nullptr;
  }
  // A file given as the folder opens too, as FILE_FLAG_BACKUP_SEMANTICS opens anything.
  FILE_ATTRIBUTE_TAG_INFO tag{};
  if (!GetFileInformationByHandleEx(folder, FileAttributeTagInfo, &tag, sizeof tag) ||
      (tag.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 || !SystemName(folder, *nt_name)) {
    *error = (tag.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 ? ERROR_DIRECTORY : GetLastError();
    CloseHandle(folder);
    return nullptr;
  }
  return folder;
}

}  // namespace

std::unique_ptr<OutputDirectory> OutputDirectory::OpenRoot(const std::string& path, bool* existed,
                                                           SystemCode* error) {
  std::wstring wide = FolderPath(path);
  *existed = CreateFolders(wide.size() == 6 ? wide + L"\\" : wide);
  std::wstring nt_name;
  HANDLE folder = OpenFolderAt(wide, &nt_name, error);
  if (folder == nullptr) return nullptr;
  return std::unique_ptr<OutputDirectory>(new OutputDirectory(
      std::make_unique<Held>(folder, std::move(wide), std::move(nt_name)), "."));
}

std::unique_ptr<OutputDirectory> OutputDirectory::OpenExisting(const std::string& path,
                                                               SystemCode* error) {
  std::wstring wide = FolderPath(path);
  std::wstring nt_name;
  HANDLE folder = OpenFolderAt(wide, &nt_name, error);
  if (folder == nullptr) {
    // A folder that is missing, or a file in its place, is a part of the path of a file to be
    // made in it that cannot be found, as the system says when that file is made there.
    if (*error == ERROR_FILE_NOT_FOUND || *error == ERROR_DIRECTORY) *error = ERROR_PATH_NOT_FOUND;
    return nullptr;
  }
  return std::unique_ptr<OutputDirectory>(new OutputDirectory(
      std::make_unique<Held>(folder, std::move(wide), std::move(nt_name)), "."));
}

std::unique_ptr<OutputDirectory> OutputDirectory::OpenChild(const std::string& name, bool* existed,
                                                            NodeKind* in_the_way,
                                                            SystemCode* error) const {
  *in_the_way = NodeKind::kNone;
  std::wstring wide_name;
  WideName(name, wide_name);
  HANDLE folder = nullptr;
  ULONG_PTR what_happened = 0;
  // FILE_OPEN_REPARSE_POINT: a link standing at the name is opened itself, never followed.
  const NTSTATUS status =
      CreateIn(held_->folder, wide_name, false, kFolderAccess, kFolderSharing, FILE_OPEN_IF,
               FILE_DIRECTORY_FILE | FILE_OPEN_REPARSE_POINT, &folder, &what_happened);
  if (status < 0) {
    *error = RtlNtStatusToDosError(status);
    WIN32_FIND_DATAW in_place{};
    if (Find(held_->path + L"\\" + wide_name, &in_place)) {
      *in_the_way = KindOf(in_place.dwFileAttributes);
    }
    return nullptr;
  }
  *existed = what_happened != FILE_CREATED;
  FILE_ATTRIBUTE_TAG_INFO tag{};
  std::wstring nt_name;
  const bool checked = GetFileInformationByHandleEx(folder, FileAttributeTagInfo, &tag, sizeof tag) &&
                       SystemName(folder, nt_name);
  // A reparse point, or (under Wine, which shows a link as the folder it points to and names a
  // handle by where it really is) a folder that is not where it was asked for. A folder whose
  // name comes back as asked is no link: a link's target of the same name would stand in
  // another folder. Any other name (letter case, a short name, a link to a folder beside it)
  // is looked up in the folder's listing, which shows a link as one.
  const std::wstring stored = checked ? nt_name.substr(nt_name.find_last_of(L'\\') + 1) : L"";
  WIN32_FIND_DATAW found{};
  const bool elsewhere =
      checked && (!StandsDirectlyIn(nt_name, held_->folder, held_->nt_name) ||
                  (stored != wide_name && Find(held_->path + L"\\" + wide_name, &found) &&
                   KindOf(found.dwFileAttributes) == NodeKind::kLink));
  if (!checked || (tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 || elsewhere) {
    *error = checked ? ERROR_DIRECTORY : GetLastError();
    *in_the_way = checked ? NodeKind::kLink : NodeKind::kNone;
    CloseHandle(folder);
    return nullptr;
  }
  return std::unique_ptr<OutputDirectory>(
      new OutputDirectory(std::make_unique<Held>(folder, held_->path + L"\\" + stored, std::move(nt_name)),
                          key_ + "\\" + Utf8(stored)));
}

Node OutputDirectory::Inspect(const std::string& name, const FileIdentity& archive) const {
  const std::wstring path = held_->path + L"\\" + Wide(name);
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

std::unique_ptr<OutputDirectory> OutputDirectory::MakeTemporaryFolder(const std::string& name) const {
  // Made new, so nothing else (a link above all) stands there.
  HANDLE folder = nullptr;
  std::wstring nt_name;
  const std::wstring wide_name = Wide(name);
  if (CreateIn(held_->folder, wide_name, true, kFolderAccess, kFolderSharing, FILE_CREATE,
               FILE_DIRECTORY_FILE, &folder, nullptr) < 0) {
    return nullptr;
  }
  if (!SystemName(folder, nt_name) || !StandsDirectlyIn(nt_name, held_->folder, held_->nt_name)) {
    CloseHandle(folder);
    return nullptr;
  }
  return std::unique_ptr<OutputDirectory>(new OutputDirectory(
      std::make_unique<Held>(folder, held_->path + L"\\" + wide_name, std::move(nt_name)),
      key_ + "\\" + name));
}

void OutputDirectory::Remove(const std::string& name) const {
  DeleteFileW((held_->path + L"\\" + Wide(name)).c_str());
}

void OutputDirectory::RemoveEmptyFolder(const std::string& name) const {
  RemoveDirectoryW((held_->path + L"\\" + Wide(name)).c_str());
}

void OutputDirectory::RemoveLeftovers(const TemporaryForm& form) const {
  // A lead that begins with a dot lists only the names that do: most of a folder's are not read.
  const bool dotted = !form.Lead().empty() && form.Lead()[0] == '.';
  WIN32_FIND_DATAW found{};
  HANDLE first = FindFirstFileW((held_->path + (dotted ? L"\\.*" : L"\\*")).c_str(), &found);
  if (first == INVALID_HANDLE_VALUE) return;
  const std::unique_ptr<void, BOOL(WINAPI*)(HANDLE)> search(first, FindClose);
  do {
    const std::string name = Utf8(found.cFileName);
    if (!form.Takes(name)) continue;
    const NodeKind kind = KindOf(found.dwFileAttributes);
    if (kind == NodeKind::kFile) {
      // A live run holds each of its temporaries open without delete sharing: what can be
      // deleted is a leftover.
      Remove(name);
    } else if (kind == NodeKind::kFolder && form.Numbered()) {
      // A folder of temporaries: only its temporaries go, and it with them when nothing else is
      // left; a live run's folder is held, and stays.
      bool existed = false;
      NodeKind in_the_way = NodeKind::kNone;
      SystemCode error = 0;
      if (const std::unique_ptr<OutputDirectory> inside = OpenChild(name, &existed, &in_the_way, &error)) {
        inside->RemoveLeftovers(form);
      }
      RemoveEmptyFolder(name);
    }
  } while (FindNextFileW(search.get(), &found));
}

TemporaryFile::~TemporaryFile() {
  if (file_ != -1) CloseHandle(Handle(file_));
}

bool TemporaryFile::Create(const OutputDirectory& folder, std::string_view name, Naming,
                           SystemCode* error) {
  // A temporary name is this program's own and never an alias: looked up exactly. Shared for
  // reading only: no other run may delete it. DELETE: it is renamed through this handle;
  // FILE_READ_ATTRIBUTES: its identity can be asked; GENERIC_READ: its bytes can be read back.
  // Every temporary has a name here.
  std::wstring wide_name;
  HANDLE file = nullptr;
  const NTSTATUS status =
      CreateIn(folder.held_->folder, WideName(name, wide_name), true,
               GENERIC_READ | GENERIC_WRITE | DELETE | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
               FILE_SHARE_READ,
               FILE_CREATE,
               FILE_NON_DIRECTORY_FILE, &file, nullptr);
  if (status < 0) {
    *error = RtlNtStatusToDosError(status);
    return false;
  }
  // Where it was made is not asked: a temporary only stays where Name puts it, which is
  // checked there, and is deleted on close wherever it stands when it does not get its name.
  file_ = reinterpret_cast<std::intptr_t>(file);
  under_temporary_name_ = true;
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

bool TemporaryFile::WriteAt(std::uint64_t offset, const void* bytes, std::size_t length,
                            SystemCode* error) {
  LARGE_INTEGER position;
  position.QuadPart = static_cast<LONGLONG>(offset);
  if (!SetFilePointerEx(Handle(file_), position, nullptr, FILE_BEGIN)) {
    *error = GetLastError();
    return false;
  }
  return Write(bytes, length, error);
}

bool TemporaryFile::ReadAt(std::uint64_t offset, void* bytes, std::size_t length,
                           std::size_t* read, SystemCode* error) {
  // The offset goes in an OVERLAPPED; the handle is synchronous, so the read is done on return.
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(offset);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  const DWORD piece = length > (1u << 30) ? (1u << 30) : static_cast<DWORD>(length);
  DWORD got = 0;
  if (!ReadFile(Handle(file_), bytes, piece, &got, &at)) {
    // A read from its end on is no failure.
    if (GetLastError() != ERROR_HANDLE_EOF) {
      *error = GetLastError();
      return false;
    }
    got = 0;
  }
  *read = got;
  return true;
}

FileIdentity TemporaryFile::Identity() const {
  BY_HANDLE_FILE_INFORMATION information{};
  if (!GetFileInformationByHandle(Handle(file_), &information)) return {};
  return {information.dwVolumeSerialNumber,
          (static_cast<std::uint64_t>(information.nFileIndexHigh) << 32) | information.nFileIndexLow,
          true};
}

// Renamed through the open handle, every byte written: a rename by path opens the file once
// more, which under Wine costs as much as creating it.
bool TemporaryFile::Name(const OutputDirectory&, std::string_view, const OutputDirectory& folder,
                         std::string_view final_name, IfTaken if_taken, SystemCode* error) {
  std::wstring target;
  std::vector<unsigned char> buffer;
  const bool replace = if_taken == IfTaken::kReplace;
  DWORD code = 0;
  bool named = false;
  if (!renames_by_path) {
    named = RenameByHandle(Handle(file_), folder.held_->folder, WideName(final_name, target),
                           replace, buffer, &code);
    if (!named && code == ERROR_INVALID_PARAMETER) renames_by_path = true;
  }
  if (renames_by_path) {
    target = folder.held_->nt_name;
    target += L'\\';
    std::wstring name;
    target += WideName(final_name, name);
    named = RenameByHandle(Handle(file_), nullptr, target, replace, buffer, &code);
  }
  if (!named) {
    *error = code;
    return false;
  }
  under_temporary_name_ = false;
  if (!StandsIn(Handle(file_), folder.held_->folder, folder.held_->nt_name)) {
    // Sent outside its folder by a link that took the folder's place: it must not stay there.
    DeleteOnClose(Handle(file_));
    *error = kNotWhereMade;
    return false;
  }
  key_ = folder.key_;
  key_ += '\\';
  key_ += final_name;
  return true;
}

bool TemporaryFile::Close(SystemCode* error) {
  HANDLE file = Handle(file_);
  file_ = -1;
  if (CloseHandle(file)) return true;
  *error = GetLastError();
  return false;
}

bool TemporaryFile::CloseAndName(const OutputDirectory& made_in, std::string_view temporary,
                                 const OutputDirectory& folder, std::string_view final_name,
                                 IfTaken if_taken, SystemCode* error) {
  // What was written is the system's once WriteFile took it; closing tells nothing more of it,
  // so the handle that holds the file gives it its name first.
  if (!Name(made_in, temporary, folder, final_name, if_taken, error)) return false;
  SystemCode ignored = 0;
  Close(&ignored);
  return true;
}

void TemporaryFile::Discard(const OutputDirectory&, std::string_view) {
  if (file_ == -1) return;
  if (under_temporary_name_) DeleteOnClose(Handle(file_));
  CloseHandle(Handle(file_));
  file_ = -1;
  under_temporary_name_ = false;
}

EarlierFile::~EarlierFile() {
  if (file_ != -1) CloseHandle(Handle(file_));
}

bool EarlierFile::Open(const OutputDirectory& folder, std::string_view name) {
  // Found as the file system finds names, as the file's naming will; a reparse point standing
  // there is opened itself, never followed, and is no file to compare.
  std::wstring wide_name;
  HANDLE file = nullptr;
  if (CreateIn(folder.held_->folder, WideName(name, wide_name), false, GENERIC_READ | SYNCHRONIZE,
               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, FILE_OPEN,
               FILE_NON_DIRECTORY_FILE | FILE_OPEN_REPARSE_POINT, &file, nullptr) < 0) {
    return false;
  }
  FILE_ATTRIBUTE_TAG_INFO tag{};
  if (!GetFileInformationByHandleEx(file, FileAttributeTagInfo, &tag, sizeof tag) ||
      (tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    CloseHandle(file);
    return false;
  }
  file_ = reinterpret_cast<std::intptr_t>(file);
  return true;
}

std::size_t EarlierFile::Read(void* bytes, std::size_t length) {
  const DWORD piece = length > (1u << 30) ? (1u << 30) : static_cast<DWORD>(length);
  DWORD read = 0;
  if (!ReadFile(Handle(file_), bytes, piece, &read, nullptr)) return 0;
  return read;
}

std::size_t FoldedNameHash(std::string_view name) {
  std::wstring folded;
  WideName(name, folded);
  CharUpperBuffW(folded.data(), static_cast<DWORD>(folded.size()));
  return std::hash<std::wstring_view>()(folded);
}

bool KeyTellsFilesApart(const std::string&) { return false; }

bool IsAlreadyThere(SystemCode code) {
  return code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS;
}

bool IsNoSpace(SystemCode code) {
  return code == ERROR_DISK_FULL || code == ERROR_HANDLE_DISK_FULL || code == ERROR_FILE_TOO_LARGE;
}

}  // namespace host
