#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// What psarc-pack asks of the operating system: folders listed, files read without following a
// link put in their place, and the archive written under a temporary name that its run holds.
// Paths are UTF-8 in the form the system opens (SystemPath); on Windows "\\?\" paths through the
// W functions, so that every name and length a user's path may have works.
namespace archive_builder {

// A file's device and number on it: two names of one file have the same identity.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t number = 0;
  bool operator==(const FileIdentity& other) const {
    return device == other.device && number == other.number;
  }
};

enum class ItemKind { kNone, kFile, kFolder, kLink, kOther };

// What stands at a path, a link there not followed.
struct PathItem {
  ItemKind kind = ItemKind::kNone;
  std::uint64_t size = 0;  // of a file
  FileIdentity identity;   // of a file or a folder
};

struct FolderEntry {
  std::string name;  // one component, UTF-8
  PathItem item;
};

// A path the user typed in the form the system opens (Windows: absolute "\\?\").
std::string SystemPath(const std::string& typed);
// `name`, one component or '/'-separated ones, inside `folder`.
std::string JoinPath(const std::string& folder, const std::string& name);
// True where '\' separates folders in a typed path as '/' does (Windows).
bool BackslashIsSeparator();

// What stands at `path`; kNone with the reason when nothing can be found there.
PathItem InspectPath(const std::string& path, std::string* reason);
// What `path` leads to, links followed: kNone with the reason when it leads nowhere.
PathItem InspectTarget(const std::string& path, std::string* reason);
// `path` with every link followed, in the form the system opens; empty with the reason when it
// leads nowhere.
std::string ResolvedPath(const std::string& path, std::string* reason);
// True when `path` (resolved) lies below `folder` (resolved), as the file system compares names.
bool LiesBelow(const std::string& path, const std::string& folder);

// The entries of the folder at `path`, without "." and "..". The folder is opened without
// following a link and must be the one `expected` names; false with the reason otherwise.
bool ListFolder(const std::string& path, const FileIdentity& expected,
                std::vector<FolderEntry>* entries, std::string* reason);

// A file being packed, opened without following a link at its name.
class InputFile {
 public:
  InputFile() = default;
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;
  ~InputFile();

  // False with the reason when `path` cannot be opened or is not the regular file `expected`
  // describes (a link or another file put in its place after the folder was read).
  bool Open(const std::string& path, const PathItem& expected, std::string* reason);
  // Up to `count` bytes; 0 at the end; -1 with the reason on failure.
  std::int64_t Read(std::uint8_t* bytes, std::size_t count, std::string* reason);

 private:
  void* handle_ = nullptr;  // a descriptor natively, a HANDLE on Windows
  bool open_ = false;
};

// The archive under a temporary name, held while it is written so that another run can tell it
// from one a killed run left: natively with a lock on it, on Windows by refusing to share delete.
class TemporaryArchive {
 public:
  TemporaryArchive() = default;
  TemporaryArchive(const TemporaryArchive&) = delete;
  TemporaryArchive& operator=(const TemporaryArchive&) = delete;
  ~TemporaryArchive();  // closes it when still open; the name stays for the caller to remove

  // Creates `path`, which must not exist.
  bool Create(const std::string& path, std::string* reason);
  FileIdentity Identity() const { return identity_; }
  bool Write(const std::uint8_t* bytes, std::size_t count, std::string* reason);
  bool WriteAt(std::uint64_t offset, const std::uint8_t* bytes, std::size_t count,
               std::string* reason);
  // False with the reason when closing fails: the bytes may then not all be in the file.
  bool Close(std::string* reason);
  // Gives the file the name `to` and closes it. The file is held until it has that name, so
  // that another pack never takes it for a leftover in between. With `replace` a file at `to` is
  // replaced, never a folder; without it anything at `to` makes it fail, with `taken` set. False
  // with the reason, the file closed and left under its own name, when the name cannot be given
  // or closing fails (the bytes may then not all be in the file).
  bool CloseAs(const std::string& to, bool replace, bool* taken, std::string* reason);

 private:
  void* handle_ = nullptr;
  bool open_ = false;
  FileIdentity identity_;
  std::string path_;
};
bool RemoveFile(const std::string& path);
// Removes `path` when no running pack holds it; true when it was removed.
bool RemoveIfAbandoned(const std::string& path);
// Whether the file system takes two names in one folder as one (Windows: without letter case).
bool SameName(const std::string& a, const std::string& b);
// This process's number, for names of its own.
unsigned long ProcessNumber();
// Signals that would end the process while a file is written (a file-size limit) are ignored,
// so that the write fails with its reason instead.
void KeepWritesFromEndingTheProcess();

}  // namespace archive_builder
