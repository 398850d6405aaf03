/*
 * Reads a whole file into memory in binary mode, so that line ends arrive unchanged.
 */
#include "tests/support/read_back.h"

#include <fstream>
#include <iterator>

#include "tests/support/long_path.h"

namespace testing_support {

std::vector<std::uint8_t> ReadBack(const std::string& path, const std::string& relative) {
  std::ifstream in(LongPath(path, relative), std::ios::binary);
  // An empty file gives an empty vector instead, so the two cases stay distinct.
  if (!in) return {'m', 'i', 's', 's', 'i', 'n', 'g'};
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in),
                                   std::istreambuf_iterator<char>());
}

}  // namespace testing_support
