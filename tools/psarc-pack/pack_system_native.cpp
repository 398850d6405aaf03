#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "tools/common/system/system_error.h"
#include "tools/psarc-pack/pack_system.h"

namespace archive_builder {
namespace {

int Descriptor(void* handle) { return static_cast<int>(reinterpret_cast<std::intptr_t>(handle)); }
void* Handle(int descriptor) { return reinterpret_cast<void*>(static_cast<std::intptr_t>(descriptor)); }

PathItem ItemOf(const struct stat& status) {
  PathItem item;
  item.identity = FileIdentity{static_cast<std::uint64_t>(status.st_dev),
                               static_cast<std::uint64_t>(status.st_ino)};
  if (S_ISREG(status.st_mode)) {
    item.kind = ItemKind::kFile;
    item.size = static_cast<std::uint64_t>(status.st_size);
  } else if (S_ISDIR(status.st_mode)) {
    item.kind = ItemKind::kFolder;
  } else if (S_ISLNK(status.st_mode)) {
    item.kind = ItemKind::kLink;
  } else {
    item.kind = ItemKind::kOther;
  }
  return item;
}

std::string Reason(int code) { return host::SystemReason(static_cast<unsigned long>(code)); }

// What stands at `path`; `follow`: what a link there leads to.
PathItem Inspect(const std::string& path, bool follow, std::string* reason) {
  struct stat status {};
  if ((follow ? stat(path.c_str(), &status) : lstat(path.c_str(), &status)) != 0) {
    *reason = Reason(errno);
    return PathItem{};
  }
  return ItemOf(status);
}

// Writes all of `bytes`, at `offset` when it is not negative, else where the file stands.
bool WriteAll(int descriptor, const std::uint8_t* bytes, std::size_t count, off_t offset,
              std::string* reason) {
  while (count > 0) {
    const ssize_t put = offset < 0 ? write(descriptor, bytes, count)
                                   : pwrite(descriptor, bytes, count, offset);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      *reason = Reason(put < 0 ? errno : ENOSPC);
      return false;
    }
    bytes += put;
    count -= static_cast<std::size_t>(put);
    if (offset >= 0) offset += put;
  }
  return true;
}

}  // namespace

std::string SystemPath(const std::string& typed) { return typed; }

std::string JoinPath(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  return folder.back() == '/' ? folder + name : folder + "/" + name;
}

bool BackslashIsSeparator() { return false; }

PathItem InspectPath(const std::string& path, std::string* reason) {
  return Inspect(path, false, reason);
}

PathItem InspectTarget(const std::string& path, std::string* reason) {
  return Inspect(path, true, reason);
}

std::string ResolvedPath(const std::string& path, std::string* reason) {
  const std::unique_ptr<char, decltype(&free)> resolved(realpath(path.c_str(), nullptr), &free);
  if (resolved == nullptr) {
    *reason = Reason(errno);
    return std::string();
  }
  return resolved.get();
}

bool LiesBelow(const std::string& path, const std::string& folder) {
  const std::string prefix = folder.empty() || folder.back() == '/' ? folder : folder + "/";
  return path.size() > prefix.size() && path.compare(0, prefix.size(), prefix) == 0;
}

bool ListFolder(const std::string& path, const FileIdentity& expected,
                std::vector<FolderEntry>* entries, std::string* reason) {
  const int descriptor = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (descriptor < 0) {
    *reason = Reason(errno);
    return false;
  }
  struct stat status {};
  if (fstat(descriptor, &status) != 0 || !(ItemOf(status).identity == expected)) {
    close(descriptor);
    *reason = "it was replaced while it was being read";
    return false;
  }
  DIR* folder = fdopendir(descriptor);
  if (folder == nullptr) {
    *reason = Reason(errno);
    close(descriptor);
    return false;
  }
  struct FolderCloser {
    void operator()(DIR* open) const { closedir(open); }
  };
  const std::unique_ptr<DIR, FolderCloser> holder(folder);
  for (;;) {
    errno = 0;
    const dirent* entry = readdir(folder);
    if (entry == nullptr) break;
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    struct stat item {};
    if (fstatat(dirfd(folder), entry->d_name, &item, AT_SYMLINK_NOFOLLOW) != 0) {
      // Gone since the folder was listed: nothing to pack.
      if (errno == ENOENT) continue;
      *reason = Reason(errno);
      return false;
    }
    entries->push_back(FolderEntry{name, ItemOf(item)});
  }
  if (errno != 0) {
    *reason = Reason(errno);
    return false;
  }
  return true;
}

InputFile::~InputFile() {
  if (open_) close(Descriptor(handle_));
}

bool InputFile::Open(const std::string& path, const PathItem& expected, std::string* reason) {
  const int descriptor = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (descriptor < 0) {
    *reason = errno == ELOOP ? "a symbolic link was put in its place" : Reason(errno);
    return false;
  }
  handle_ = Handle(descriptor);
  open_ = true;
  struct stat status {};
  if (fstat(descriptor, &status) != 0) {
    *reason = Reason(errno);
    return false;
  }
  const PathItem found = ItemOf(status);
  if (found.kind != ItemKind::kFile || !(found.identity == expected.identity)) {
    *reason = "another file was put in its place";
    return false;
  }
  // O_NONBLOCK kept a FIFO put in its place from holding the open; a regular file reads alike.
  fcntl(descriptor, F_SETFL, fcntl(descriptor, F_GETFL) & ~O_NONBLOCK);
  return true;
}

std::int64_t InputFile::Read(std::uint8_t* bytes, std::size_t count, std::string* reason) {
  for (;;) {
    const ssize_t got = read(Descriptor(handle_), bytes, count);
    if (got >= 0) return got;
    if (errno == EINTR) continue;
    *reason = Reason(errno);
    return -1;
  }
}

TemporaryArchive::~TemporaryArchive() {
  if (open_) close(Descriptor(handle_));
}

bool TemporaryArchive::Create(const std::string& path, std::string* reason) {
  const int descriptor =
      open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (descriptor < 0) {
    *reason = Reason(errno);
    return false;
  }
  handle_ = Handle(descriptor);
  open_ = true;
  // The lock tells a later pack that this file is alive.
  struct stat status {};
  if (flock(descriptor, LOCK_EX | LOCK_NB) != 0 || fstat(descriptor, &status) != 0) {
    *reason = Reason(errno);
    unlink(path.c_str());
    return false;
  }
  // A pack that took the file for a leftover in the moment before the lock has removed its name.
  struct stat named {};
  if (lstat(path.c_str(), &named) != 0 || !(ItemOf(status).identity == ItemOf(named).identity)) {
    *reason = "another pack removed it as a leftover";
    return false;
  }
  identity_ = ItemOf(status).identity;
  path_ = path;
  return true;
}

bool TemporaryArchive::Write(const std::uint8_t* bytes, std::size_t count, std::string* reason) {
  return WriteAll(Descriptor(handle_), bytes, count, -1, reason);
}

bool TemporaryArchive::WriteAt(std::uint64_t offset, const std::uint8_t* bytes, std::size_t count,
                               std::string* reason) {
  return WriteAll(Descriptor(handle_), bytes, count, static_cast<off_t>(offset), reason);
}

bool TemporaryArchive::Close(std::string* reason) {
  open_ = false;
  // A failed close may mean that written bytes never reached the file (NFS, a full quota).
  if (close(Descriptor(handle_)) != 0) {
    *reason = Reason(errno);
    return false;
  }
  return true;
}

namespace {

bool RenameFile(const std::string& from, const std::string& to, bool replace, bool* taken,
                std::string* reason) {
  if (replace) {
    // rename() replaces a file, never a folder, and a link at `to` itself rather than its target.
    if (rename(from.c_str(), to.c_str()) == 0) return true;
    *reason = Reason(errno);
    return false;
  }
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno == EINVAL || errno == ENOSYS) {
    // A file system that cannot rename without replacing: a hard link refuses a taken name too.
    if (link(from.c_str(), to.c_str()) == 0) {
      unlink(from.c_str());
      return true;
    }
  }
  *taken = errno == EEXIST;
  *reason = Reason(errno);
  return false;
}

}  // namespace

bool TemporaryArchive::CloseAs(const std::string& to, bool replace, bool* taken,
                               std::string* reason) {
  *taken = false;
  // The lock belongs to the open file, which a second descriptor keeps open while the first
  // one's close says whether every byte reached the file.
  const int keeper = fcntl(Descriptor(handle_), F_DUPFD_CLOEXEC, 0);
  if (keeper < 0) {
    *reason = Reason(errno);
    std::string ignored;
    Close(&ignored);
    return false;
  }
  const bool closed = Close(reason);
  const bool renamed = closed && RenameFile(path_, to, replace, taken, reason);
  close(keeper);
  return renamed;
}

bool RemoveFile(const std::string& path) { return unlink(path.c_str()) == 0; }

bool RemoveIfAbandoned(const std::string& path) {
  const int descriptor = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (descriptor < 0) return false;
  struct stat status {};
  bool removed = false;
  if (fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode) &&
      flock(descriptor, LOCK_EX | LOCK_NB) == 0) {
    removed = unlink(path.c_str()) == 0;
  }
  close(descriptor);
  return removed;
}

bool SameName(const std::string& a, const std::string& b) { return a == b; }

unsigned long ProcessNumber() { return static_cast<unsigned long>(getpid()); }

void KeepWritesFromEndingTheProcess() {
  // Past a file-size limit a write then fails with EFBIG, which the pack reports as it reports a
  // full disk; a closed pipe on standard error fails the write instead of ending the process.
  signal(SIGXFSZ, SIG_IGN);
  signal(SIGPIPE, SIG_IGN);
}

}  // namespace archive_builder
