#pragma once

#include <algorithm>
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

// A names block of `size` bytes in zlib blocks of 64 KiB: `start`, then `fill` to the end. A few
// megabytes stored for up to 2 GiB decoded, of which a listing needs the first lines only.
inline archive_builder::EntrySpec NamesBlockOf(std::uint64_t size, const std::string& start,
                                               std::uint8_t fill) {
  const archive_builder::StoredBlock full =
      archive_builder::ZlibBlock(archive_builder::Bytes(archive_builder::kBlockSize, fill));
  archive_builder::EntrySpec names{size, {}};
  for (std::uint64_t left = size; left > 0;) {
    const std::uint64_t piece = left < archive_builder::kBlockSize ? left : archive_builder::kBlockSize;
    if (names.blocks.empty() && !start.empty()) {
      archive_builder::Bytes first(static_cast<std::size_t>(piece), fill);
      std::copy(start.begin(), start.begin() + std::min<std::size_t>(start.size(), first.size()),
                first.begin());
      names.blocks.push_back(archive_builder::ZlibBlock(first));
    } else {
      names.blocks.push_back(piece == archive_builder::kBlockSize
                                 ? full
                                 : archive_builder::ZlibBlock(archive_builder::Bytes(piece, fill)));
    }
    left -= piece;
  }
  return names;
}

inline archive_builder::EntrySpec NamesBlockOfLineFeeds(std::uint64_t size) {
  return NamesBlockOf(size, "", '\n');
}

inline archive_builder::Bytes HeaderOf(const archive_builder::Bytes& archive) {
  archive_builder::Bytes header(32, 0);
  for (std::size_t i = 0; i < header.size() && i < archive.size(); ++i) header[i] = archive[i];
  return header;
}

}  // namespace testing_support
