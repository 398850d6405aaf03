#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "psarc/format.h"
#include "tools/archive_builder/archive_builder.h"

namespace testing_support {

// A small well-formed archive of three named files: a text, a structured one across two blocks,
// and one stored raw.
inline std::vector<archive_builder::NamedFile> ThreeFiles() {
  return {
      {"docs/readme.txt", archive_builder::PatternBytes(1000, 1)},
      {"data/records.bin", archive_builder::PatternBytes(psarc::kAcceptedBlockSize + 4000, 2)},
      {"audio/noise.raw", archive_builder::NoiseBytes(3000, 3)},
  };
}

inline archive_builder::Bytes HeaderOf(const archive_builder::Bytes& archive) {
  archive_builder::Bytes header(32, 0);
  for (std::size_t i = 0; i < header.size() && i < archive.size(); ++i) header[i] = archive[i];
  return header;
}

}  // namespace testing_support
