// Definitions of openat, linkat, renameat, renameat2, name_to_handle_at, write and close that take
// the place of the C library's in the program linked with this file; each forwards to the kernel
// through syscall() unless a test armed it (file_call_seams.h).

#include "tests/support/file_call_seams.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <mutex>
#include <utility>

namespace testing_support::file_calls {
namespace {

// Held while the state below is read or changed, and let go before a hook runs, since a hook may
// make these calls itself and the mutex is not recursive.
std::mutex armed_mutex;
bool refuse_unnamed = false;
bool refuse_no_replace = false;
bool refuse_handles = false;
// Null when not armed. Only the pointer is kept, so the text has to live until the creation that
// uses it.
const char* taken_contents = nullptr;
std::function<void()> before_naming;
std::size_t write_size = 0;
std::function<void()> after_write;
// Stays true once the hook is taken, so that later writes go on being counted until the next
// arming or Reset.
bool after_write_ran = false;
std::size_t bytes_after_hook = 0;
// Zero means not armed, so an empty file's close cannot be chosen.
std::size_t failing_close_size = 0;

// The armed hook, disarmed: it runs once, without the lock, so that it may make calls itself.
std::function<void()> Take(std::function<void()>& hook) {
  std::lock_guard<std::mutex> lock(armed_mutex);
  // The exchange leaves the hook empty for certain, which a plain move does not promise.
  return std::exchange(hook, nullptr);
}

void BeforeNaming() {
  if (const std::function<void()> hook = Take(before_naming)) hook();
}

}  // namespace

void RefuseUnnamedFiles(bool refuse) {
  std::lock_guard<std::mutex> lock(armed_mutex);
  refuse_unnamed = refuse;
}

void RefuseNoReplaceRenames(bool refuse) {
  std::lock_guard<std::mutex> lock(armed_mutex);
  refuse_no_replace = refuse;
}

void RefuseFileHandles(bool refuse) {
  std::lock_guard<std::mutex> lock(armed_mutex);
  refuse_handles = refuse;
}

void TakeTheNextExclusiveName(const char* contents) {
  std::lock_guard<std::mutex> lock(armed_mutex);
  taken_contents = contents;
}

void BeforeNextNaming(std::function<void()> hook) {
  std::lock_guard<std::mutex> lock(armed_mutex);
  before_naming = std::move(hook);
}

void AfterNextWriteOf(std::size_t size, std::function<void()> hook) {
  std::lock_guard<std::mutex> lock(armed_mutex);
  write_size = size;
  after_write = std::move(hook);
  after_write_ran = false;
  bytes_after_hook = 0;
}

std::size_t BytesWrittenAfterTheHook() {
  std::lock_guard<std::mutex> lock(armed_mutex);
  return bytes_after_hook;
}

void FailTheCloseOfAFileSized(std::size_t size) {
  std::lock_guard<std::mutex> lock(armed_mutex);
  failing_close_size = size;
}

void Reset() {
  std::lock_guard<std::mutex> lock(armed_mutex);
  refuse_unnamed = false;
  refuse_no_replace = false;
  refuse_handles = false;
  taken_contents = nullptr;
  before_naming = nullptr;
  write_size = 0;
  after_write = nullptr;
  after_write_ran = false;
  bytes_after_hook = 0;
  failing_close_size = 0;
}

}  // namespace testing_support::file_calls

namespace seams = testing_support::file_calls;

extern "C" {

int openat(int folder, const char* path, int flags, ...) {
  mode_t mode = 0;
  // The mode is passed only when the flags can create a file. O_TMPFILE contains the O_DIRECTORY
  // bit, so it is compared whole: a test for nonzero would also take the opening of a plain folder
  // for one.
  if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE) {
    va_list arguments;
    va_start(arguments, flags);
    mode = static_cast<mode_t>(va_arg(arguments, int));
    va_end(arguments);
  }
  const char* taken = nullptr;
  {
    std::lock_guard<std::mutex> lock(seams::armed_mutex);
    if ((flags & O_TMPFILE) == O_TMPFILE && seams::refuse_unnamed) {
      errno = EOPNOTSUPP;
      return -1;
    }
    if ((flags & (O_CREAT | O_EXCL)) == (O_CREAT | O_EXCL)) taken = std::exchange(seams::taken_contents, nullptr);
  }
  if (taken != nullptr) {
    // Direct system calls bypass the replacements here, so making this file sets off no other
    // hook. If the name is taken already, nothing is written and the file there stays as it is.
    const long other = syscall(SYS_openat, folder, path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (other >= 0) {
      syscall(SYS_write, other, taken, std::strlen(taken));
      syscall(SYS_close, other);
    }
  }
  // After the other file is made, the caller's unchanged exclusive flags let the kernel itself
  // answer EEXIST.
  return static_cast<int>(syscall(SYS_openat, folder, path, flags, mode));
}

int linkat(int from_folder, const char* from, int to_folder, const char* to, int flags) noexcept {
  seams::BeforeNaming();
  return static_cast<int>(syscall(SYS_linkat, from_folder, from, to_folder, to, flags));
}

int renameat(int from_folder, const char* from, int to_folder, const char* to) noexcept {
  seams::BeforeNaming();
  // With flags 0, renameat2 acts as a plain rename and replaces an existing target.
  return static_cast<int>(syscall(SYS_renameat2, from_folder, from, to_folder, to, 0));
}

int renameat2(int from_folder, const char* from, int to_folder, const char* to,
              unsigned int flags) noexcept {
  // The hook comes before the refusal, so a call that then fails with EINVAL has used it up, and a
  // fallback rename runs without it.
  seams::BeforeNaming();
  {
    std::lock_guard<std::mutex> lock(seams::armed_mutex);
    if ((flags & RENAME_NOREPLACE) != 0 && seams::refuse_no_replace) {
      errno = EINVAL;
      return -1;
    }
  }
  return static_cast<int>(syscall(SYS_renameat2, from_folder, from, to_folder, to, flags));
}

int name_to_handle_at(int folder, const char* name, struct file_handle* handle, int* mount,
                      int flags) noexcept {
  {
    std::lock_guard<std::mutex> lock(seams::armed_mutex);
    if (seams::refuse_handles) {
      errno = EOPNOTSUPP;
      return -1;
    }
  }
  return static_cast<int>(syscall(SYS_name_to_handle_at, folder, name, handle, mount, flags));
}

ssize_t write(int file, const void* bytes, size_t length) {
  const ssize_t written = syscall(SYS_write, file, bytes, length);
  std::function<void()> hook;
  {
    std::lock_guard<std::mutex> lock(seams::armed_mutex);
    struct stat status {};
    // Counting comes before the hook is looked at, so the write that sets it off is not counted.
    // Armed for 4096, a write of 4096 and then one of 100 to a regular file give 100.
    if (seams::after_write_ran && written > 0 && syscall(SYS_fstat, file, &status) == 0 &&
        S_ISREG(status.st_mode)) {
      seams::bytes_after_hook += static_cast<std::size_t>(written);
    }
    if (seams::after_write && length == seams::write_size) {
      hook = std::exchange(seams::after_write, nullptr);
      seams::after_write_ran = true;
    }
  }
  // The hook's own writes take the mutex again, and those to regular files are counted.
  if (hook) hook();
  return written;
}

int close(int file) {
  bool fail = false;
  {
    std::lock_guard<std::mutex> lock(seams::armed_mutex);
    struct stat status {};
    // The size has to be read before the descriptor is closed.
    if (seams::failing_close_size != 0 && syscall(SYS_fstat, file, &status) == 0 &&
        S_ISREG(status.st_mode) && static_cast<std::size_t>(status.st_size) == seams::failing_close_size) {
      seams::failing_close_size = 0;
      fail = true;
    }
  }
  // The descriptor is gone even when EIO is reported, so the caller must not close it again. A
  // real failure keeps its own errno.
  const long closed = syscall(SYS_close, file);
  if (fail && closed == 0) {
    errno = EIO;
    return -1;
  }
  return static_cast<int>(closed);
}

}  // extern "C"
