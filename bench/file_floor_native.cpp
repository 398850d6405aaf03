/*
 * The POSIX half of the floor, where paths stay plain strings and each file is one open, its
 * writes and a close. Both ways of writing go through WriteNew and differ only in the open flag
 * and in the rename that follows. A failed create or rename ends the whole program, so no time is
 * reported for it.
 */
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <cstdlib>

#include "bench/file_floor.h"
#include "bench/file_floor_platform.h"

namespace bench {

FloorPath MakeFloorPath(const std::string& folder, const std::string& relative) {
  return folder + "/" + relative;
}

void MakeFloorFolder(const FloorPath& path) { mkdir(path.c_str(), 0777); }

namespace {

void WriteNew(const FloorPath& path, int flags, const char* bytes, std::uint64_t size) {
  const int file = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | flags, 0666);
  if (file < 0) {
    std::fprintf(stderr, "psarc-bench: cannot create %s\n", path.c_str());
    std::exit(1);
  }
  while (size > 0) {
    // bytes is not moved on after a partial write: FloorSeconds passes a run of one repeated byte,
    // so any stretch of it will do.
    const ssize_t written = write(file, bytes, static_cast<std::size_t>(size));
    if (written <= 0) break;
    size -= static_cast<std::uint64_t>(written);
  }
  close(file);
}

}  // namespace

void WriteFloorFile(const FloorPath& path, const char* bytes, std::uint64_t size) {
  WriteNew(path, O_TRUNC, bytes, size);
}

void WriteFloorFileThenRename(const FloorPath& temporary, const FloorPath& path, const char* bytes,
                              std::uint64_t size) {
  WriteNew(temporary, O_EXCL, bytes, size);
  // RENAME_NOREPLACE makes the kernel refuse a taken name, where a plain rename would replace that
  // file.
  if (renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) != 0) {
    std::fprintf(stderr, "psarc-bench: cannot rename to %s\n", path.c_str());
    std::exit(1);
  }
}

int RunProgram(const std::vector<std::string>& arguments) {
  std::string command;
  for (const std::string& argument : arguments) command += "'" + argument + "' ";
  const int status = std::system(command.c_str());
  // system returns a wait status, not the exit code itself, so the code has to be taken out of it.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace bench
