#pragma once

#include <string>
#include <vector>

#include "tools/archive_builder/archive_builder.h"

namespace testing_support {

// A small well-formed archive of three named files: a text, a structured one across two blocks,
// and one stored raw.
inline std::vector<fixture::NamedFile> ThreeFiles() {
  return {
      {"docs/readme.txt", fixture::PatternBytes(1000, 1)},
      {"data/records.bin", fixture::PatternBytes(65536 + 4000, 2)},
      {"audio/noise.raw", fixture::NoiseBytes(3000, 3)},
  };
}

inline fixture::Bytes HeaderOf(const fixture::Bytes& archive) {
  fixture::Bytes header(32, 0);
  for (std::size_t i = 0; i < header.size() && i < archive.size(); ++i) header[i] = archive[i];
  return header;
}

}  // namespace testing_support
