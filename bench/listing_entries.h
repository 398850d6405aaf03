#pragma once

#include <cstddef>
#include <vector>

#include "tools/archive_builder/archive_builder.h"

namespace bench {

// `count` entries of 16 bytes behind their names block, named with 30 to 80 bytes in 97
// folders, as real archives name their files: what the listing and the million-entry runs
// measure.
std::vector<archive_builder::EntrySpec> ListingEntries(std::size_t count);

}  // namespace bench
