#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/common/system/file_identity.h"
#include "tools/common/system/node_kind.h"

// What psarc-pack asks of the operating system: folders listed, and files read without
// following a link put in their place (the archive is written under the tools' held temporary).
// Paths are UTF-8 in the form the system opens (SystemPath); on Windows "\\?\" paths through the
// W functions, so that every name and length a user's path may have works.
namespace archive_builder {

using host::FileIdentity;
using host::NodeKind;

// What stands at a path, a link there not followed.
struct PathItem {
  NodeKind kind = NodeKind::kNone;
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
  // The next Read starts `offset` bytes into the file (past its end, it finds the end).
  bool Seek(std::uint64_t offset, std::string* reason);

 private:
  void* handle_ = nullptr;  // a descriptor natively, a HANDLE on Windows
  bool open_ = false;
};

}  // namespace archive_builder
