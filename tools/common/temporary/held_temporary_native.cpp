#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <new>

#include "tools/common/temporary/held_temporary.h"

namespace host {
namespace {

// How this run knows a file or folder again: by the handle its file system gives it, whose
// generation tells it from a later file given the same number once it is gone (a disk reuses
// numbers at once); where the file system gives none, by its number. `name` in `folder` is not
// followed when a link; "" with AT_EMPTY_PATH stands for `folder` itself. `device`: the one the
// file lies on. `status`: the file's, or null when not at hand, as for a file just made: its
// number is then asked only where the file system gives no handle.
std::string KeyOf(int folder, const char* name, int flags, dev_t device,
                  const struct stat* status) {
  alignas(file_handle) unsigned char storage[sizeof(file_handle) + MAX_HANDLE_SZ];
  file_handle* const handle = new (storage) file_handle{};
  handle->handle_bytes = MAX_HANDLE_SZ;
  int mount = 0;
  std::string key = std::to_string(device);
  if (name_to_handle_at(folder, name, handle, &mount, flags) != 0) {
    struct stat own {};
    if (status == nullptr && fstatat(folder, name, &own, flags | AT_SYMLINK_NOFOLLOW) == 0) {
      status = &own;
    }
    return key + ":" + (status == nullptr ? std::string("?") : std::to_string(status->st_ino));
  }
  key += "/" + std::to_string(handle->handle_type) + ":";
  static constexpr char kHexDigits[] = "0123456789abcdef";
  const unsigned char* const bytes = handle->f_handle;
  for (unsigned int i = 0; i < handle->handle_bytes; ++i) {
    key += kHexDigits[bytes[i] >> 4];
    key += kHexDigits[bytes[i] & 15];
  }
  return key;
}

NodeKind KindOf(mode_t mode) {
  if (S_ISREG(mode)) return NodeKind::kFile;
  if (S_ISDIR(mode)) return NodeKind::kFolder;
  if (S_ISLNK(mode)) return NodeKind::kLink;
  return NodeKind::kOther;
}

int Descriptor(std::intptr_t file) { return static_cast<int>(file); }

// Every folder of a run stays open while its files are written; the usual soft limit of 1024
// descriptors is lower than the folders of a large archive.
void AllowAllDescriptors() {
  struct rlimit limit {};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == limit.rlim_max) return;
  limit.rlim_cur = limit.rlim_max;
  setrlimit(RLIMIT_NOFILE, &limit);
}

bool RenameWithin(int source, const char* from, int folder, const char* to, IfTaken if_taken,
                  SystemCode* error) {
  if (if_taken == IfTaken::kReplace) {
    if (renameat(source, from, folder, to) == 0) return true;
  } else if (renameat2(source, from, folder, to, RENAME_NOREPLACE) == 0) {
    return true;
  } else if (errno == EINVAL || errno == ENOSYS) {
    // File systems without RENAME_NOREPLACE: a hard link refuses a taken name just the same.
    if (linkat(source, from, folder, to, 0) == 0) {
      unlinkat(source, from, 0);
      return true;
    }
  }
  *error = static_cast<SystemCode>(errno);
  return false;
}

// Gives a file made without a name (O_TMPFILE) the name `to` in `folder`, refusing a taken
// one. Through /proc, as an ordinary user may; AT_EMPTY_PATH where /proc is missing.
bool LinkOpenFile(int file, int folder, const char* to, SystemCode* error) {
  char path[40];
  std::snprintf(path, sizeof path, "/proc/self/fd/%d", file);
  if (linkat(AT_FDCWD, path, folder, to, AT_SYMLINK_FOLLOW) == 0) return true;
  if (errno == ENOENT && linkat(file, "", folder, to, AT_EMPTY_PATH) == 0) return true;
  *error = static_cast<SystemCode>(errno);
  return false;
}

// Removes `name` in `folder` if it is still the file open at `file`.
void UnlinkIfSame(int folder, const char* name, int file) {
  struct stat named {};
  struct stat open_file {};
  if (fstatat(folder, name, &named, AT_SYMLINK_NOFOLLOW) == 0 && fstat(file, &open_file) == 0 &&
      named.st_dev == open_file.st_dev && named.st_ino == open_file.st_ino) {
    unlinkat(folder, name, 0);
  }
}

// `name` with the terminating zero the system calls want, in a buffer of this thread's own that
// keeps its room from file to file.
const char* Terminated(std::string_view name, std::string& buffer) {
  buffer.assign(name);
  return buffer.c_str();
}

}  // namespace

FileIdentity IdentityOfFile(const std::string& path) {
  struct stat status {};
  if (stat(path.c_str(), &status) != 0) return {};
  return {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino),
          true};
}

struct OutputDirectory::Held {
  Held(int open_descriptor, dev_t its_device) : descriptor(open_descriptor), device(its_device) {}
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;
  ~Held() { close(descriptor); }
  const int descriptor;
  const dev_t device;  // a file made in the folder lies on it too
};

OutputDirectory::OutputDirectory(std::unique_ptr<Held> held, std::string key)
    : held_(std::move(held)), key_(std::move(key)) {}

OutputDirectory::~OutputDirectory() = default;

std::unique_ptr<OutputDirectory> OutputDirectory::OpenRoot(const std::string& path, bool* existed,
                                                           SystemCode* error) {
  AllowAllDescriptors();
  std::error_code made;
  *existed = !std::filesystem::create_directories(path, made);
  std::unique_ptr<OutputDirectory> folder = OpenExisting(path, error);
  // What stopped the folder's making says more than its absence does.
  if (folder == nullptr && made) *error = static_cast<SystemCode>(made.value());
  return folder;
}

std::unique_ptr<OutputDirectory> OutputDirectory::OpenExisting(const std::string& path,
                                                               SystemCode* error) {
  const int descriptor = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  struct stat status {};
  if (descriptor < 0 || fstat(descriptor, &status) != 0) {
    *error = static_cast<SystemCode>(errno);
    if (descriptor >= 0) close(descriptor);
    return nullptr;
  }
  return std::unique_ptr<OutputDirectory>(
      new OutputDirectory(std::make_unique<Held>(descriptor, status.st_dev),
                          KeyOf(descriptor, "", AT_EMPTY_PATH, status.st_dev, &status)));
}

std::unique_ptr<OutputDirectory> OutputDirectory::OpenChild(const std::string& name, bool* existed,
                                                            NodeKind* in_the_way,
                                                            SystemCode* error) const {
  *existed = mkdirat(held_->descriptor, name.c_str(), 0777) != 0 && errno == EEXIST;
  *in_the_way = NodeKind::kNone;
  // O_NOFOLLOW: a link standing at the name is refused (ELOOP), not entered.
  const int descriptor = openat(held_->descriptor, name.c_str(),
                                O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  struct stat status {};
  if (descriptor >= 0 && fstat(descriptor, &status) == 0) {
    return std::unique_ptr<OutputDirectory>(
        new OutputDirectory(std::make_unique<Held>(descriptor, status.st_dev),
                            KeyOf(descriptor, "", AT_EMPTY_PATH, status.st_dev, &status)));
  }
  *error = static_cast<SystemCode>(errno);
  if (descriptor >= 0) close(descriptor);
  if (fstatat(held_->descriptor, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0) {
    *in_the_way = KindOf(status.st_mode);
  }
  return nullptr;
}

Node OutputDirectory::Inspect(const std::string& name, const FileIdentity& archive) const {
  struct stat status {};
  if (fstatat(held_->descriptor, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) return {};
  Node node;
  node.kind = KindOf(status.st_mode);
  node.key = KeyOf(held_->descriptor, name.c_str(), 0, status.st_dev, &status);
  node.is_archive = archive.known && archive.device == static_cast<std::uint64_t>(status.st_dev) &&
                    archive.number == static_cast<std::uint64_t>(status.st_ino);
  return node;
}

// A rename within one folder costs no more than one into it from elsewhere: temporaries stay
// beside their files.
std::unique_ptr<OutputDirectory> OutputDirectory::MakeTemporaryFolder(const std::string&) const {
  return nullptr;
}

void OutputDirectory::Remove(const std::string& name) const {
  unlinkat(held_->descriptor, name.c_str(), 0);
}

void OutputDirectory::RemoveEmptyFolder(const std::string& name) const {
  unlinkat(held_->descriptor, name.c_str(), AT_REMOVEDIR);
}

void OutputDirectory::RemoveLeftovers(const TemporaryForm& form) const {
  // fdopendir takes the descriptor over; the folder's own stays for its files.
  const int listing = openat(held_->descriptor, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listing < 0) return;
  const std::unique_ptr<DIR, int (*)(DIR*)> entries(fdopendir(listing), closedir);
  if (entries == nullptr) {
    close(listing);
    return;
  }
  while (const dirent* entry = readdir(entries.get())) {
    if (!form.Takes(entry->d_name)) continue;
    // A live run holds a lock on each of its named temporaries: one whose lock can be taken is
    // a leftover. O_NONBLOCK: a FIFO so named is not waited on.
    const int file = openat(held_->descriptor, entry->d_name,
                            O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (file < 0) continue;
    struct stat status {};
    if (fstat(file, &status) == 0 && S_ISREG(status.st_mode) &&
        flock(file, LOCK_EX | LOCK_NB) == 0) {
      UnlinkIfSame(held_->descriptor, entry->d_name, file);
    }
    close(file);
  }
}

TemporaryFile::~TemporaryFile() {
  if (file_ >= 0) close(Descriptor(file_));
}

bool TemporaryFile::Create(const OutputDirectory& folder, std::string_view name, Naming naming,
                           SystemCode* error) {
  const int at = folder.held_->descriptor;
  int descriptor = naming == Naming::kNamelessWhereItCan
                       ? openat(at, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0666)
                       : -1;
  under_temporary_name_ = descriptor < 0;
  if (under_temporary_name_) {
    thread_local std::string terminated;
    descriptor = openat(at, Terminated(name, terminated),
                        O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  }
  // A file made without a name needs no status: nothing else can reach it, and its device is
  // its folder's. A named one is asked whether it still has its name once locked.
  struct stat status {};
  if (descriptor < 0 || (under_temporary_name_ && (flock(descriptor, LOCK_EX) != 0 ||
                                                   fstat(descriptor, &status) != 0))) {
    *error = static_cast<SystemCode>(errno);
    if (descriptor >= 0) close(descriptor);
    under_temporary_name_ = false;
    return false;
  }
  if (under_temporary_name_ && status.st_nlink == 0) {
    // Another run took it for a leftover between its making and its lock: the next name.
    close(descriptor);
    under_temporary_name_ = false;
    *error = static_cast<SystemCode>(EEXIST);
    return false;
  }
  file_ = descriptor;
  key_ = KeyOf(descriptor, "", AT_EMPTY_PATH, folder.held_->device,
               under_temporary_name_ ? &status : nullptr);
  return true;
}

bool TemporaryFile::Write(const void* bytes, std::size_t length, SystemCode* error) {
  const auto* cursor = static_cast<const char*>(bytes);
  while (length > 0) {
    const ssize_t written = write(Descriptor(file_), cursor, length);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      *error = written < 0 ? static_cast<SystemCode>(errno) : static_cast<SystemCode>(ENOSPC);
      return false;
    }
    cursor += written;
    length -= static_cast<std::size_t>(written);
  }
  return true;
}

bool TemporaryFile::WriteAt(std::uint64_t offset, const void* bytes, std::size_t length,
                            SystemCode* error) {
  const auto* cursor = static_cast<const char*>(bytes);
  auto at = static_cast<off_t>(offset);
  while (length > 0) {
    const ssize_t written = pwrite(Descriptor(file_), cursor, length, at);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      *error = written < 0 ? static_cast<SystemCode>(errno) : static_cast<SystemCode>(ENOSPC);
      return false;
    }
    cursor += written;
    at += written;
    length -= static_cast<std::size_t>(written);
  }
  return true;
}

bool TemporaryFile::ReadAt(std::uint64_t offset, void* bytes, std::size_t length,
                           std::size_t* read, SystemCode* error) {
  for (;;) {
    const ssize_t got = pread(Descriptor(file_), bytes, length, static_cast<off_t>(offset));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      *error = static_cast<SystemCode>(errno);
      return false;
    }
    *read = static_cast<std::size_t>(got);
    return true;
  }
}

FileIdentity TemporaryFile::Identity() const {
  struct stat status {};
  if (fstat(Descriptor(file_), &status) != 0) return {};
  return {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino),
          true};
}

bool TemporaryFile::Name(const OutputDirectory& made_in, std::string_view temporary,
                         const OutputDirectory& folder, std::string_view final_name,
                         IfTaken if_taken, SystemCode* error) {
  thread_local std::string from;
  thread_local std::string to;
  const int file = Descriptor(file_);
  const int source = made_in.held_->descriptor;
  if (!under_temporary_name_) {
    if (if_taken == IfTaken::kRefuse) {
      return LinkOpenFile(file, folder.held_->descriptor, Terminated(final_name, to), error);
    }
    // A link only ever takes a free name: a file is replaced by a rename, from a name of its
    // own, locked before it shows.
    if (flock(file, LOCK_EX) != 0) {
      *error = static_cast<SystemCode>(errno);
      return false;
    }
    if (!LinkOpenFile(file, source, Terminated(temporary, from), error)) return false;
    under_temporary_name_ = true;
  }
  // Renamed while open, so that its lock holds until it has its own name.
  if (!RenameWithin(source, Terminated(temporary, from), folder.held_->descriptor,
                    Terminated(final_name, to), if_taken, error)) {
    return false;
  }
  under_temporary_name_ = false;
  return true;
}

bool TemporaryFile::Close(SystemCode* error) {
  const int descriptor = Descriptor(file_);
  file_ = -1;
  if (close(descriptor) == 0) return true;
  *error = static_cast<SystemCode>(errno);
  return false;
}

bool TemporaryFile::CloseAndName(const OutputDirectory& made_in, std::string_view temporary,
                                 const OutputDirectory& folder, std::string_view final_name,
                                 IfTaken if_taken, SystemCode* error) {
  // The lock belongs to the open file, which a second descriptor keeps open, and so held, while
  // the first one's close says whether every byte reached the file.
  const int keeper = fcntl(Descriptor(file_), F_DUPFD_CLOEXEC, 0);
  if (keeper < 0) {
    *error = static_cast<SystemCode>(errno);
    return false;
  }
  const bool closed = close(Descriptor(file_)) == 0;
  if (!closed) *error = static_cast<SystemCode>(errno);
  file_ = keeper;
  if (!closed || !Name(made_in, temporary, folder, final_name, if_taken, error)) return false;
  // Its bytes are told for already: this close can lose none.
  close(keeper);
  file_ = -1;
  return true;
}

void TemporaryFile::Discard(const OutputDirectory& made_in, std::string_view temporary) {
  if (under_temporary_name_) {
    thread_local std::string terminated;
    unlinkat(made_in.held_->descriptor, Terminated(temporary, terminated), 0);
    under_temporary_name_ = false;
  }
  if (file_ >= 0) close(Descriptor(file_));
  file_ = -1;
}

EarlierFile::~EarlierFile() {
  if (file_ >= 0) close(Descriptor(file_));
}

bool EarlierFile::Open(const OutputDirectory& folder, std::string_view name) {
  thread_local std::string terminated;
  // O_NONBLOCK: a FIFO put there meanwhile is not waited on.
  const int descriptor = openat(folder.held_->descriptor, Terminated(name, terminated),
                                O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  struct stat status {};
  if (descriptor < 0) return false;
  if (fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
    close(descriptor);
    return false;
  }
  file_ = descriptor;
  return true;
}

std::size_t EarlierFile::Read(void* bytes, std::size_t length) {
  for (;;) {
    const ssize_t read_now = read(Descriptor(file_), bytes, length);
    if (read_now < 0 && errno == EINTR) continue;
    return read_now < 0 ? 0 : static_cast<std::size_t>(read_now);
  }
}

std::size_t FoldedNameHash(std::string_view name) { return std::hash<std::string_view>()(name); }

// A handle's key is "device/type:bytes", a bare number's "device:number" (KeyOf).
bool KeyTellsFilesApart(const std::string& key) { return key.find('/') != std::string::npos; }

bool IsAlreadyThere(SystemCode code) { return code == EEXIST; }

bool IsNoSpace(SystemCode code) { return code == ENOSPC || code == EDQUOT || code == EFBIG; }

}  // namespace host
