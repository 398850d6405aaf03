#pragma once

#include <string>

#include "tools/psarc-pack/folder_packer.h"

// The lines psarc-pack ends a run with on standard error.
namespace archive_builder {

// "12 files packed, 40960 bytes in, 16384 bytes stored (40.0 %), 0.25 s"; the share
// is left out when no bytes went in. With --like the files are told apart after "packed":
// "(10 unchanged, 1 changed, 1 added; 2 entries without a file kept)".
std::string PackSummaryLine(const PackOutcome& outcome, double seconds);

// "3 symbolic links left out (-v names them; --follow-links packs ...)"; empty for none.
std::string LinksLine(std::size_t links);

}  // namespace archive_builder
