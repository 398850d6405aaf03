#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <thread>

// Standard output sent into a pipe for the life of this object, as a shell's "| reader" would,
// and read on a thread of its own piece by piece, so that a command run in the test's own
// process may write more than the test could keep. Restored on destruction, once the reader has
// had every byte.
namespace testing_support {

class StdoutToReader {
 public:
  using Reader = std::function<void(const std::uint8_t* bytes, std::size_t length)>;

  explicit StdoutToReader(Reader reader);
  StdoutToReader(const StdoutToReader&) = delete;
  StdoutToReader& operator=(const StdoutToReader&) = delete;
  ~StdoutToReader();

 private:
  int saved_ = -1;  // the descriptor standard output had before
  std::thread reading_;
};

}  // namespace testing_support
