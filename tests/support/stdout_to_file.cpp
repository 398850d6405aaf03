#include "tests/support/stdout_to_file.h"

#include <fcntl.h>

#include <cstdio>
#include <stdexcept>

// The C library's descriptors: POSIX natively, the same calls with a leading '_' on Windows.
#if defined(_WIN32)
#include <io.h>
#define dup _dup
#define dup2 _dup2
#define close _close
#define open _open
#define kWriteFlags (_O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY)
#else
#include <unistd.h>
#define kWriteFlags (O_WRONLY | O_CREAT | O_TRUNC)
#endif

namespace testing_support {

StdoutToFile::StdoutToFile(const std::string& path) {
  std::fflush(stdout);
  const int file = open(path.c_str(), kWriteFlags, 0644);
  if (file < 0) throw std::runtime_error("cannot create " + path);
  saved_ = dup(1);
  dup2(file, 1);
  close(file);
}

StdoutToFile::~StdoutToFile() {
  std::fflush(stdout);
  dup2(saved_, 1);
  close(saved_);
}

}  // namespace testing_support
