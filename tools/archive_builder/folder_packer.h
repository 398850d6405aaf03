#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/archive_builder/pack_command_line.h"

// Packs the regular files under a folder into a PSARC archive with zlib blocks, streaming each
// file block by block to the archive: what it holds at once is one block and its compressed
// form, plus the table of contents and the names.
namespace archive_builder {

struct PackOutcome {
  bool packed = false;
  std::string problem;               // why nothing was packed, when !packed
  std::vector<std::string> skipped;  // what under the folder was left out, and why
  std::uint64_t files = 0;           // entries packed besides the names block
};

// Names are the files' paths below the folder, '/'-separated, in byte order. A name holding a
// line feed is refused, since it would shift every later name in the names block. On failure no
// archive is left behind.
PackOutcome PackFolder(const PackRequest& request);

}  // namespace archive_builder
