#pragma once

#include <cstdint>

#include "contract/host_interface.h"
#include "psarc/block_table.h"

namespace psarc {

// Decodes one listed entry from the stored bytes the host read (`stored_size` bytes at `data`)
// into a new movable block of exactly `size` bytes at `contents`, through `table`, the block
// table the record refers to (null when the reference is unknown). Result 10 for a record whose
// table is unknown or whose stored bytes do not decode (also when the contents block cannot be
// obtained), 1 when memory cannot be obtained for an entry that decodes; on either, neither the
// record nor `contents` is written.
[[nodiscard]] std::int32_t ExtractEntry(const BlockTable* table, const std::uint8_t* data,
                                        ArchiveEntryRecord* entry, QdxMemoryHandle* contents);

}  // namespace psarc
