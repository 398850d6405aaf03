/*
 * Describes paths, lists folders and reads files for the packer through POSIX calls. A path is
 * first described as a PathItem, identified by its device and inode numbers; ListFolder and
 * InputFile::Open later take that identity and refuse whatever else has come to stand there. Both
 * check the descriptor they opened, not the path, so the check holds for the very object that is
 * read. Failures leave a text in `reason`. Read and Seek need an Open that succeeded.
 */
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "tools/common/system/system_error.h"
#include "tools/psarc-pack/pack_system.h"

namespace archive_builder {
namespace {

// The descriptor is carried by value in a pointer-sized handle. Descriptor 0 becomes a null
// pointer, so a null handle_ does not mean closed; open_ tells that.
int Descriptor(void* handle) { return static_cast<int>(reinterpret_cast<std::intptr_t>(handle)); }
void* Handle(int descriptor) { return reinterpret_cast<void*>(static_cast<std::intptr_t>(descriptor)); }

PathItem ItemOf(const struct stat& status) {
  PathItem item;
  item.identity = FileIdentity{static_cast<std::uint64_t>(status.st_dev),
                               static_cast<std::uint64_t>(status.st_ino), true};
  if (S_ISREG(status.st_mode)) {
    item.kind = NodeKind::kFile;
    item.size = static_cast<std::uint64_t>(status.st_size);
  } else if (S_ISDIR(status.st_mode)) {
    item.kind = NodeKind::kFolder;
  } else if (S_ISLNK(status.st_mode)) {
    item.kind = NodeKind::kLink;
  } else {
    item.kind = NodeKind::kOther;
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

}  // namespace

std::string SystemPath(const std::string& typed) { return typed; }

std::string JoinPath(const std::string& folder, const std::string& name) {
  // An empty folder gives the name alone, since a slash before it would make it absolute. With the
  // name "b", both "a" and "a/" give "a/b".
  if (folder.empty()) return name;
  return folder.back() == '/' ? folder + name : folder + "/" + name;
}

PathItem InspectPath(const std::string& path, std::string* reason) {
  return Inspect(path, false, reason);
}

PathItem InspectTarget(const std::string& path, std::string* reason) {
  return Inspect(path, true, reason);
}

std::string ResolvedPath(const std::string& path, std::string* reason) {
  // Given a null buffer, realpath allocates its result with malloc, so free must release it.
  const std::unique_ptr<char, decltype(&free)> resolved(realpath(path.c_str(), nullptr), &free);
  if (resolved == nullptr) {
    *reason = Reason(errno);
    return std::string();
  }
  return resolved.get();
}

bool LiesBelow(const std::string& path, const std::string& folder) {
  // The slash ends the last name: "/a/b" lies below "/a", but "/ab" and "/a" itself do not. Only
  // text is compared, so links and ".." have to be resolved beforehand.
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
    // A failed fdopendir leaves the descriptor to the caller; after a success closedir closes it.
    // The reason is taken first, as close may change errno.
    close(descriptor);
    return false;
  }
  struct FolderCloser {
    void operator()(DIR* open) const { closedir(open); }
  };
  const std::unique_ptr<DIR, FolderCloser> holder(folder);
  for (;;) {
    // readdir gives null both at the end and on an error, but leaves errno alone at the end.
    // Clearing it before each call lets the test after the loop tell the two apart.
    errno = 0;
    const dirent* entry = readdir(folder);
    if (entry == nullptr) break;
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    struct stat item {};
    // Looked up from the open folder rather than by path, so a folder swapped in at `path` cannot
    // answer. A link is described as itself.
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
  // Set before the checks, so that the destructor closes the descriptor when one of them refuses
  // the file.
  open_ = true;
  struct stat status {};
  if (fstat(descriptor, &status) != 0) {
    *reason = Reason(errno);
    return false;
  }
  const PathItem found = ItemOf(status);
  if (found.kind != NodeKind::kFile || !(found.identity == expected.identity)) {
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
    // This may be fewer bytes than were asked for; 0 means the end of the file.
    if (got >= 0) return got;
    if (errno == EINTR) continue;
    *reason = Reason(errno);
    return -1;
  }
}

bool InputFile::Seek(std::uint64_t offset, std::string* reason) {
  if (lseek(Descriptor(handle_), static_cast<off_t>(offset), SEEK_SET) < 0) {
    *reason = Reason(errno);
    return false;
  }
  return true;
}

}  // namespace archive_builder
