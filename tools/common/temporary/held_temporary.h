#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tools/common/system/file_identity.h"
#include "tools/common/system/node_kind.h"
#include "tools/common/temporary/temporary_names.h"

// A file written under a temporary name in a folder held open, held against other runs while it
// is written, named when whole and discarded otherwise; and the sweep of what a dead run left.
// Each call resolves one name inside a folder it holds, never a path through folders it has not
// checked. psarc-host's output folder and psarc-pack's archive keep their own rules; these halves
// only answer.
namespace host {

// A failed call's code, of the platform's kind (errno, or a Windows error code); 0 for none.
using SystemCode = unsigned long;

struct Node {
  NodeKind kind = NodeKind::kNone;
  // The form this run records its own files and folders under: natively the file system's
  // handle, which a later file given a freed number does not share (the number alone where it
  // gives no handles); on Windows the folder's key and the name the file is stored under.
  std::string key;
  bool is_archive = false;  // the very file being read (same device and file number)
};

// The device and file number of the file at `path`, links followed, to know it again inside a
// held folder (psarc-host: the archive being read).
FileIdentity IdentityOfFile(const std::string& path);

// Whether a temporary may be made without a name: natively with O_TMPFILE, where the file system
// has it, so that a run of many files makes and sweeps no names (psarc-host); else it always has
// one, which other runs see held (psarc-pack's one archive).
enum class Naming { kNamelessWhereItCan, kNamed };

// What to do when the name a file is given is taken.
enum class IfTaken {
  kRefuse,   // fail with an "already there" code, whatever name the file system took it for
  kReplace,  // replace a file or link there, never writing through it
};

// A folder of the output, held open so that names inside it are resolved from it: a link put
// in its place later is never walked through (natively a descriptor, on Windows a handle).
class OutputDirectory {
 public:
  OutputDirectory(const OutputDirectory&) = delete;
  OutputDirectory& operator=(const OutputDirectory&) = delete;
  ~OutputDirectory();

  // The folder the user named, links followed (it is theirs to choose), made when missing.
  // `existed`: it was there before, so it may hold leftovers of this program's runs.
  static std::unique_ptr<OutputDirectory> OpenRoot(const std::string& path, bool* existed,
                                                   SystemCode* error);
  // The folder at `path`, links followed, which must be there.
  static std::unique_ptr<OutputDirectory> OpenExisting(const std::string& path, SystemCode* error);

  // The folder `name` inside this one, made when missing, never entered through a link. When
  // something else stands there, `in_the_way` says what, and null comes back.
  std::unique_ptr<OutputDirectory> OpenChild(const std::string& name, bool* existed,
                                             NodeKind* in_the_way, SystemCode* error) const;

  const std::string& Key() const { return key_; }
  Node Inspect(const std::string& name, const FileIdentity& archive) const;

  // A new folder `name` inside this one for the temporaries of this run, where renaming a file
  // into its folder costs less than creating it there under another name first (Windows: each
  // change of a folder makes the next look-up in it without letter case read it again), held
  // so that no other run takes it for a leftover. Null where temporaries are made beside their
  // files (natively, or when it cannot be made).
  std::unique_ptr<OutputDirectory> MakeTemporaryFolder(const std::string& name) const;

  void Remove(const std::string& name) const;
  // Removes the folder `name` if it is empty.
  void RemoveEmptyFolder(const std::string& name) const;
  // Removes what runs of a program that ended without cleaning up left: files whose names
  // `form` takes and that no live run holds, and on Windows, for a numbered form, folders of
  // temporaries so named, with the temporaries in them. A link so named is never entered.
  void RemoveLeftovers(const TemporaryForm& form) const;

 private:
  friend class TemporaryFile;
  friend class EarlierFile;
  struct Held;  // the open folder as each platform holds it, defined by its half
  OutputDirectory(std::unique_ptr<Held> held, std::string key);

  std::unique_ptr<Held> held_;
  std::string key_;
};

// A new file, written while nothing else can reach it and named when whole.
class TemporaryFile {
 public:
  TemporaryFile() = default;
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  ~TemporaryFile();  // closes it; Discard removes it

  // Makes the file in `folder`: natively without a name where `naming` allows it and the file
  // system makes such files (O_TMPFILE), else under `name`, which must be free (an "already
  // there" code when it is not). A named one is held while it lives so that another run can
  // tell it from a leftover: natively by a lock, on Windows by a handle that lets nobody delete
  // it. Names are views: the calls made for every file allocate nothing, as a heap shared by
  // many writers is slow under Wine.
  bool Create(const OutputDirectory& folder, std::string_view name, Naming naming,
              SystemCode* error);
  bool Write(const void* bytes, std::size_t length, SystemCode* error);
  // Writes at `offset` from the file's start, for a head written once the rest is: where a
  // Write after it would go is the platform's (natively it goes on at the end).
  bool WriteAt(std::uint64_t offset, const void* bytes, std::size_t length, SystemCode* error);
  // Reads up to `length` bytes at `offset` back into `bytes`, `*read` 0 at its end, for a file
  // found at the name only once this one is whole: where a Write after it would go is the
  // platform's.
  bool ReadAt(std::uint64_t offset, void* bytes, std::size_t length, std::size_t* read,
              SystemCode* error);
  // Which file it is, on its device.
  FileIdentity Identity() const;
  // Gives the open file the name `final_name` in `folder`; `made_in` and `temporary` are the
  // folder and the name Create was given. When it fails the file has not its name; Discard
  // removes it.
  bool Name(const OutputDirectory& made_in, std::string_view temporary,
            const OutputDirectory& folder, std::string_view final_name, IfTaken if_taken,
            SystemCode* error);
  bool Close(SystemCode* error);
  // Close and then Name, for a file that must not take its name unless every byte reached it
  // (natively a close can fail for bytes lost on their way: NFS, a full quota). It stays held
  // until it has its name. When it fails the file has not its name; Discard removes it.
  bool CloseAndName(const OutputDirectory& made_in, std::string_view temporary,
                    const OutputDirectory& folder, std::string_view final_name, IfTaken if_taken,
                    SystemCode* error);
  // Removes a file that was never named, and closes it.
  void Discard(const OutputDirectory& made_in, std::string_view temporary);
  // The key the file is known by once named (see Node::key).
  const std::string& Key() const { return key_; }

 private:
  std::intptr_t file_ = -1;  // a descriptor, or a Windows handle
  bool under_temporary_name_ = false;  // false while it has no name, and once it has its own
  std::string key_;
};

// A file that was in a folder of the output before the run, opened for reading without
// following a link, so that an entry's bytes can be held against what it holds.
class EarlierFile {
 public:
  EarlierFile() = default;
  EarlierFile(const EarlierFile&) = delete;
  EarlierFile& operator=(const EarlierFile&) = delete;
  ~EarlierFile();

  // False when `name` in `folder` cannot be read as a file: it then counts as different.
  bool Open(const OutputDirectory& folder, std::string_view name);
  // Up to `length` bytes into `bytes`; 0 at its end, and when it cannot be read on.
  std::size_t Read(void* bytes, std::size_t length);

 private:
  std::intptr_t file_ = -1;  // a descriptor, or a Windows handle
};

// A hash that is the same for any two names the file system takes as one: natively of the
// bytes, on Windows of the name upper-cased by the system, as it compares names.
std::size_t FoldedNameHash(std::string_view name);

// True when `key` (a named file's) tells its file from every other file, a later one given the
// same number included: natively a handle's key, never a bare number's; on Windows never, its
// key being the folder's and the name's.
bool KeyTellsFilesApart(const std::string& key);

bool IsAlreadyThere(SystemCode code);
// No room left for the files of this run: the disk or quota is full, or a size limit is hit.
bool IsNoSpace(SystemCode code);

}  // namespace host
