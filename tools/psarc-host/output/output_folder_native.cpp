/*
 * Carries out the output folder's file work with POSIX calls that resolve each name from an open
 * folder descriptor instead of a full path. OpenRoot opens the top folder, OpenChild descends from
 * it, and each object closes its own descriptor when destroyed. A new file goes through Create,
 * Write and CloseAs, the last of which closes it and then renames it without replacing a taken
 * name. Device and inode numbers serve as keys, so a file or folder is recognised whatever name
 * led to it. Failures come back as errno values.
 */
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "tools/psarc-host/output/output_folder_system.h"

namespace host {
namespace {

// Device 2049 and inode 131 give "2049:131". The colon keeps 1 and 23 apart from 12 and 3.
std::string KeyOf(const struct stat& status) {
  return std::to_string(status.st_dev) + ":" + std::to_string(status.st_ino);
}

NodeKind KindOf(mode_t mode) {
  if (S_ISREG(mode)) return NodeKind::kFile;
  if (S_ISDIR(mode)) return NodeKind::kFolder;
  if (S_ISLNK(mode)) return NodeKind::kLink;
  return NodeKind::kOther;
}

int Descriptor(std::intptr_t handle) { return static_cast<int>(handle); }

// Every folder of a run stays open while its files are written; the usual soft limit of 1024
// descriptors is lower than the folders of a large archive.
void AllowAllDescriptors() {
  struct rlimit limit {};
  // Nothing to raise when the soft limit already equals the hard one. A failure here or below is
  // ignored: the old limit stays, and a later open reports running out.
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == limit.rlim_max) return;
  limit.rlim_cur = limit.rlim_max;
  setrlimit(RLIMIT_NOFILE, &limit);
}

// Returns true once the file stands under `to`. Otherwise `error` takes errno from the last call
// that failed, which is linkat's when the fallback was tried, so a taken name gives EEXIST on both
// refusing paths.
bool RenameWithin(int source, const char* from, int folder, const char* to, bool replace,
                  SystemCode* error) {
  if (replace) {
    if (renameat(source, from, folder, to) == 0) return true;
  } else if (renameat2(source, from, folder, to, RENAME_NOREPLACE) == 0) {
    return true;
  } else if (errno == EINVAL) {
    // File systems without RENAME_NOREPLACE: a hard link refuses a taken name just the same.
    if (linkat(source, from, folder, to, 0) == 0) {
      // The file has both names until this call drops the old one. Its result is not checked,
      // since the new name is already in place.
      unlinkat(source, from, 0);
      return true;
    }
  }
  *error = static_cast<SystemCode>(errno);
  return false;
}

// `name` with the terminating zero the system calls want, in a buffer of this thread's own that
// keeps its room from file to file.
const char* Terminated(std::string_view name, std::string& buffer) {
  // A view need not end in a zero, so it is copied. The pointer holds only until the buffer
  // changes, so two names needed at once take two buffers.
  buffer.assign(name);
  return buffer.c_str();
}

}  // namespace

FileIdentity IdentityOfFile(const std::string& path) {
  // stat follows links, so an archive named through a link is known by its target's numbers.
  // Inspect does not follow them: a hard link to the archive matches, a symbolic link to it does
  // not.
  struct stat status {};
  if (stat(path.c_str(), &status) != 0) return {};
  return {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino),
          true};
}

OutputDirectory::OutputDirectory(std::intptr_t handle, std::string path, std::string key)
    : handle_(handle), path_(std::move(path)), key_(std::move(key)) {}

OutputDirectory::~OutputDirectory() { close(Descriptor(handle_)); }

std::unique_ptr<OutputDirectory> OutputDirectory::OpenRoot(const std::string& path, bool* existed,
                                                           SystemCode* error) {
  AllowAllDescriptors();
  std::error_code made;
  *existed = !std::filesystem::create_directories(path, made);
  const int descriptor = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  struct stat status {};
  // errno is stored before the close, which could overwrite it. A failure to make the folder shows
  // up here too, as `made` is not read.
  if (descriptor < 0 || fstat(descriptor, &status) != 0) {
    *error = static_cast<SystemCode>(errno);
    if (descriptor >= 0) close(descriptor);
    return nullptr;
  }
  // The key comes from the open descriptor, not from a second look at the path, so both describe
  // the same folder.
  return std::unique_ptr<OutputDirectory>(new OutputDirectory(descriptor, path, KeyOf(status)));
}

std::unique_ptr<OutputDirectory> OutputDirectory::OpenChild(const std::string& name, bool* existed,
                                                            NodeKind* in_the_way,
                                                            SystemCode* error) const {
  *existed = mkdirat(Descriptor(handle_), name.c_str(), 0777) != 0 && errno == EEXIST;
  *in_the_way = NodeKind::kNone;
  // O_NOFOLLOW: a link standing at the name is refused (ELOOP), not entered.
  const int descriptor = openat(Descriptor(handle_), name.c_str(),
                                O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  struct stat status {};
  if (descriptor >= 0 && fstat(descriptor, &status) == 0) {
    return std::unique_ptr<OutputDirectory>(
        new OutputDirectory(descriptor, path_ + "/" + name, KeyOf(status)));
  }
  *error = static_cast<SystemCode>(errno);
  if (descriptor >= 0) close(descriptor);
  // Asked only after the open failed. With a regular file at the name, mkdirat gives EEXIST, the
  // open fails and `in_the_way` becomes kFile; if nothing can be found there it stays kNone.
  if (fstatat(Descriptor(handle_), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0) {
    *in_the_way = KindOf(status.st_mode);
  }
  return nullptr;
}

Node OutputDirectory::Inspect(const std::string& name, const FileIdentity& archive) const {
  struct stat status {};
  if (fstatat(Descriptor(handle_), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) return {};
  Node node;
  node.kind = KindOf(status.st_mode);
  node.key = KeyOf(status);
  node.is_archive = archive.known && archive.device == static_cast<std::uint64_t>(status.st_dev) &&
                    archive.number == static_cast<std::uint64_t>(status.st_ino);
  return node;
}

// A rename within one folder costs no more than one into it from elsewhere: temporaries stay
// beside their files.
std::unique_ptr<OutputDirectory> OutputDirectory::MakeTemporaryFolder(const std::string&,
                                                                      std::string*) const {
  return nullptr;
}

bool OutputDirectory::Rename(const OutputDirectory& source, const std::string& from,
                             const std::string& to, IfTaken if_taken, SystemCode* error) const {
  const bool replace = if_taken == IfTaken::kReplace;
  return RenameWithin(Descriptor(source.handle_), from.c_str(), Descriptor(handle_), to.c_str(),
                      replace, error);
}

// Without flags unlinkat takes files and links, not folders, and a link goes itself while its
// target stays.
void OutputDirectory::Remove(const std::string& name) const {
  unlinkat(Descriptor(handle_), name.c_str(), 0);
}

void OutputDirectory::RemoveEmptyFolder(const std::string& name) const {
  unlinkat(Descriptor(handle_), name.c_str(), AT_REMOVEDIR);
}

void OutputDirectory::RemoveStartingWith(const std::string& prefix) const {
  // fdopendir takes the descriptor over; the folder's own stays for its files.
  const int listing = openat(Descriptor(handle_), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listing < 0) return;
  DIR* entries = fdopendir(listing);
  if (entries == nullptr) {
    close(listing);
    return;
  }
  while (const dirent* entry = readdir(entries)) {
    const std::string name = entry->d_name;
    // A name shorter than the prefix never matches, while an empty prefix matches every entry.
    // Folders that match stay, because Remove does not take them.
    if (name.compare(0, prefix.size(), prefix) == 0) Remove(name);
  }
  closedir(entries);
}

TemporaryFile::~TemporaryFile() { Discard(); }

// O_EXCL makes the call fail with EEXIST when anything holds the name, even a dangling link, so no
// existing file is opened or truncated.
bool TemporaryFile::Create(const OutputDirectory& folder, std::string_view name,
                           SystemCode* error) {
  thread_local std::string terminated;
  const int descriptor =
      openat(Descriptor(folder.handle_), Terminated(name, terminated),
             O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  struct stat status {};
  if (descriptor < 0 || fstat(descriptor, &status) != 0) {
    *error = static_cast<SystemCode>(errno);
    if (descriptor >= 0) close(descriptor);
    return false;
  }
  file_ = descriptor;
  key_ = KeyOf(status);
  return true;
}

bool TemporaryFile::Write(const void* bytes, std::size_t length, SystemCode* error) {
  const auto* cursor = static_cast<const char*>(bytes);
  // write may take less than asked: if 4 of 10 bytes go, the cursor moves by 4 and 6 remain. A
  // signal before any byte went just repeats the call. A result of 0 sets no errno, so it is
  // reported as ENOSPC instead of looping forever.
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

bool TemporaryFile::Close(SystemCode* error) {
  const int descriptor = Descriptor(file_);
  // Cleared before the close, so that Discard or the destructor cannot close the number again,
  // even after a failure; by then it may belong to another open file.
  file_ = -1;
  if (close(descriptor) == 0) return true;
  *error = static_cast<SystemCode>(errno);
  return false;
}

bool TemporaryFile::CloseAs(const OutputDirectory& folder, std::string_view temporary,
                            std::string_view final_name, SystemCode* error) {
  thread_local std::string from;
  thread_local std::string to;
  // The close comes first because it can still report a write error; the rename is then skipped
  // and the file keeps its temporary name.
  return Close(error) && RenameWithin(Descriptor(folder.handle_), Terminated(temporary, from),
                                      Descriptor(folder.handle_), Terminated(final_name, to), false,
                                      error);
}

void TemporaryFile::Discard() {
  if (file_ >= 0) close(Descriptor(file_));
  file_ = -1;
}

// A rename within a file system keeps device and inode, so the key taken in Create still holds and
// neither argument matters.
std::string TemporaryFile::KeyAs(const OutputDirectory&, std::string_view) const { return key_; }

bool IsAlreadyThere(SystemCode code) { return code == EEXIST; }

bool IsNoSpace(SystemCode code) { return code == ENOSPC || code == EDQUOT || code == EFBIG; }

}  // namespace host
