#pragma once

#include <cstdint>

#include "plugin/block_table_registry.h"
#include "plugin/host_interface.h"

namespace psarc {

// Decodes one listed entry from the stored bytes the host read (`stored_size` bytes at `data`)
// into a new movable block of exactly `size` bytes at `contents`. Result 10 for a record whose
// table is unknown or whose stored bytes do not decode, 1 when memory cannot be obtained; on
// either, neither the record nor `contents` is written.
[[nodiscard]] std::int32_t ExtractEntry(const BlockTableRegistry& registry,
                                        const std::uint8_t* data, ArchiveEntryRecord* entry,
                                        QdxMemoryHandle* contents);

}  // namespace psarc
