#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "tests/support/temp_file.h"

namespace testing_support {

std::string WriteTempFile(const std::vector<std::uint8_t>& bytes) {
  static std::atomic<unsigned> counter{0};
  const std::filesystem::path path =
      std::filesystem::temp_directory_path() /
      ("psarc-test-" + std::to_string(std::hash<std::string>{}(
                           std::filesystem::current_path().string())) +
       "-" + std::to_string(counter++) + ".psarc");
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
  return path.string();
}

}  // namespace testing_support
