#include "tests/support/stdout_to_reader.h"

#include <fcntl.h>

#include <cstdio>
#include <stdexcept>
#include <vector>

// The C library's descriptors: POSIX natively, the same calls with a leading '_' on Windows.
#if defined(_WIN32)
#include <io.h>
#define dup _dup
#define dup2 _dup2
#define close _close
#define read _read
#define MakePipe(ends) _pipe(ends, 1 << 16, _O_BINARY)
#else
#include <unistd.h>
#define MakePipe(ends) pipe(ends)
#endif

namespace testing_support {

StdoutToReader::StdoutToReader(Reader reader) {
  std::fflush(stdout);
  int ends[2] = {-1, -1};
  if (MakePipe(ends) != 0) throw std::runtime_error("cannot make a pipe");
  saved_ = dup(1);
  dup2(ends[1], 1);
  close(ends[1]);
  const int from = ends[0];
  reading_ = std::thread([from, reader = std::move(reader)] {
    std::vector<std::uint8_t> buffer(std::size_t{1} << 16);
    for (;;) {
      const auto got = read(from, buffer.data(), static_cast<unsigned>(buffer.size()));
      if (got <= 0) break;
      reader(buffer.data(), static_cast<std::size_t>(got));
    }
    close(from);
  });
}

StdoutToReader::~StdoutToReader() {
  std::fflush(stdout);
  // The pipe's last writing end goes with standard output's: the reader then sees its end.
  dup2(saved_, 1);
  close(saved_);
  reading_.join();
}

}  // namespace testing_support
