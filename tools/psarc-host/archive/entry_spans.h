#pragma once

#include <cstdint>
#include <vector>

#include "contract/host_interface.h"

namespace host {

// An entry handed to the plug-in as runs of its blocks, each run a record of its own: whole
// blocks from `first_block` + k, the run's decoded size, data offset and stored bytes. The
// plug-in decodes exactly what a record describes, so the runs' bytes, in order, are the
// entry's, while no more than one run need be held at once.
//
// `stored_lengths[k]`: the block-length table's value for block `first_block` + k, 0 meaning a
// full block of `block_size` stored bytes. Each run but the last holds `run_blocks` blocks.
// Empty when the lengths are not the entry's (fewer than its blocks, or a sum other than its
// `stored_size`): then the entry can only be decoded whole.
std::vector<ArchiveEntryRecord> CutIntoRuns(const ArchiveEntryRecord& entry,
                                            const std::vector<std::uint32_t>& stored_lengths,
                                            std::uint32_t block_size, std::uint32_t run_blocks);

}  // namespace host
