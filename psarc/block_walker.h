#pragma once

#include <cstdint>

#include "memory/cbuffer.h"
#include "plugin/block_table.h"
#include "plugin/host_interface.h"

namespace psarc {

enum WalkResult : std::int32_t {
  kWalkDecoded = 0,
  kWalkNoMemory = 1,
  kWalkDamaged = 2,  // the stored bytes or the table do not decode to the entry's bytes
};

// Decodes the entry that `entry` describes (`size`, `first_block`) into `output`, which then
// holds `size` decoded bytes followed by zero padding. `data` holds the `data_length` stored
// bytes that start at the entry's `data_offset`; nothing past them is read.
[[nodiscard]] std::int32_t DecodeEntryFromMemory(Cbuffer& output, const BlockTable& table,
                                                 const ArchiveEntryRecord& entry,
                                                 const std::uint8_t* data,
                                                 std::uint64_t data_length);

// The same walk, reading each block at its place in the archive through the host's handle.
[[nodiscard]] std::int32_t ReadEntryFromArchive(const SourceDescriptor& source, Cbuffer& output,
                                                const BlockTable& table,
                                                const ArchiveEntryRecord& entry);

}  // namespace psarc
