#pragma once

#include <string>

#include "tools/archive_builder/folder_packer.h"

// The lines psarc-pack ends a run with on standard error.
namespace archive_builder {

// "9452 files packed, 579870112 bytes in, 231001234 bytes stored (39.8 %), 2.10 s"; the share
// is left out when no bytes went in.
std::string PackSummaryLine(const PackOutcome& outcome, double seconds);

// "2668 symbolic links left out (-v names them; --follow-links packs ...)"; empty for none.
std::string LinksLine(std::size_t links);

}  // namespace archive_builder
