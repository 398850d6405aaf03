#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// What the output folder asks of the operating system, each call resolving one name inside a
// folder it holds, never a path through folders it has not checked. The output folder keeps the
// rules; these halves only answer.
namespace host {

// A failed call's code, of the platform's kind (errno, or a Windows error code); 0 for none.
using SystemCode = unsigned long;

// What stands at a name, as the file system answers without following a link there.
enum class NodeKind { kNone, kFile, kFolder, kLink, kOther };

struct Node {
  NodeKind kind = NodeKind::kNone;
  std::string key;       // the form this run records its own files and folders under
  bool is_archive = false;  // the very file being read (same device and file number)
};

// The archive's device and file number, to know it again inside the output folder.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t number = 0;
  bool known = false;
};
FileIdentity IdentityOfFile(const std::string& path);

// What a rename does when its new name is taken.
enum class IfTaken { kRefuse, kReplace };

// A folder of the output, held so that names inside it are resolved from it: natively an open
// descriptor (a link put in its place later is never walked through), on Windows its checked
// absolute path.
class OutputDirectory {
 public:
  OutputDirectory(const OutputDirectory&) = delete;
  OutputDirectory& operator=(const OutputDirectory&) = delete;
  ~OutputDirectory();

  // The folder the user named, links followed (it is theirs to choose), made when missing.
  // `existed`: it was there before, so it may hold this host's leftovers.
  static std::unique_ptr<OutputDirectory> OpenRoot(const std::string& path, bool* existed,
                                                   SystemCode* error);

  // The folder `name` inside this one, made when missing, never entered through a link. When
  // something else stands there, `in_the_way` says what, and null comes back.
  std::unique_ptr<OutputDirectory> OpenChild(const std::string& name, bool* existed,
                                             NodeKind* in_the_way, SystemCode* error) const;

  const std::string& Key() const { return key_; }
  Node Inspect(const std::string& name, const FileIdentity& archive) const;

  // A new folder inside this one, named `prefix` and a number, for the temporaries of this run,
  // where renaming a file into its folder costs less than creating it there under another name
  // first (Windows: each change of a folder makes the next look-up in it without letter case
  // read it again). Null where temporaries are made beside their files (natively, or when it
  // cannot be made); `name` is its name.
  std::unique_ptr<OutputDirectory> MakeTemporaryFolder(const std::string& prefix,
                                                       std::string* name) const;

  // Moves `from` in `source` (this folder or the run's folder of temporaries) to `to` in this
  // folder. With kRefuse it fails with an "already there" code when `to` names anything, under
  // whatever name the file system takes it for; with kReplace, a file or link at `to` is
  // replaced, never written through.
  bool Rename(const OutputDirectory& source, const std::string& from, const std::string& to,
              IfTaken if_taken, SystemCode* error) const;
  void Remove(const std::string& name) const;
  // Removes the folder `name` if it is empty.
  void RemoveEmptyFolder(const std::string& name) const;
  // Removes the files whose names begin with `prefix`, and on Windows the folders of temporaries
  // so named with the temporaries in them: what a killed run left.
  void RemoveStartingWith(const std::string& prefix) const;

 private:
  friend class TemporaryFile;
  OutputDirectory(std::intptr_t handle, std::string path, std::string key);

  std::intptr_t handle_;  // natively the descriptor; unused on Windows
  std::string path_;      // on Windows the absolute "\\?\" path; natively for messages only
  std::wstring wide_path_;  // on Windows `path_` as the system takes it; natively empty
  std::string key_;
};

// A new file created in a folder under a name nothing else had, written and closed.
class TemporaryFile {
 public:
  TemporaryFile() = default;
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  ~TemporaryFile();

  // `folder`: the run's folder of temporaries, or where the file goes when there is none.
  // Fails with an "already there" code when the name is taken. Names are views: the calls made
  // for every file allocate nothing, as a heap shared by many writers is slow under Wine.
  bool Create(const OutputDirectory& folder, std::string_view name, SystemCode* error);
  bool Write(const void* bytes, std::size_t length, SystemCode* error);
  bool Close(SystemCode* error);
  // Closes the file and renames it from `temporary` to `final_name` in `folder`, where it was
  // created when the run has no folder of temporaries, refusing a name that is
  // taken: then it stays, closed, under its temporary name and `error` is an "already there"
  // code. The one call sequence every extracted file goes through when nothing stands in its way.
  bool CloseAs(const OutputDirectory& folder, std::string_view temporary,
               std::string_view final_name, SystemCode* error);
  // Closes the file if it is still open, for a file that is given up.
  void Discard();
  // The key the file will be known by once named `final_name` in `folder` (see Node::key).
  std::string KeyAs(const OutputDirectory& folder, std::string_view final_name) const;

 private:
  std::intptr_t file_ = -1;
  std::string key_;  // natively the device and file number, taken while it is open
};

bool IsAlreadyThere(SystemCode code);
// No room left for the files of this run: the disk or quota is full, or a size limit is hit.
bool IsNoSpace(SystemCode code);

}  // namespace host
