#pragma once

#include <string>

// Standard output sent to a file for the life of this object, as a shell's "> file" would, so
// that a command run in the test's own process can be read back. Restored on destruction.
namespace testing_support {

class StdoutToFile {
 public:
  explicit StdoutToFile(const std::string& path);
  StdoutToFile(const StdoutToFile&) = delete;
  StdoutToFile& operator=(const StdoutToFile&) = delete;
  ~StdoutToFile();

 private:
  int saved_ = -1;  // the descriptor standard output had before
};

}  // namespace testing_support
