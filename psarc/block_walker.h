#pragma once

#include <cstdint>

#include "memory/cbuffer.h"
#include "psarc/block_table.h"
#include "contract/host_interface.h"

namespace psarc {

enum WalkResult : std::int32_t {
  kWalkDecoded = 0,
  kWalkNoMemory = 1,
  kWalkDamaged = 2,  // the stored bytes or the table do not decode to the entry's bytes
};

// Where a walk writes an entry's decoded bytes. The walk asks for it only once the entry's
// claims have passed their checks, so a hostile size is refused before its memory is obtained.
class DecodedOutput {
 public:
  virtual ~DecodedOutput() = default;
  // Room for exactly `size` decoded bytes at `*bytes`; false when the memory cannot be
  // obtained. For size 0 `*bytes` may be null: nothing is written through it.
  [[nodiscard]] virtual bool Obtain(std::uint32_t size, std::uint8_t** bytes) = 0;
};

// The decoded bytes in a Cbuffer followed by zero padding, so that they read as zero-terminated
// text (the names block).
class PaddedBufferOutput final : public DecodedOutput {
 public:
  explicit PaddedBufferOutput(Cbuffer& buffer) : buffer_(buffer) {}
  bool Obtain(std::uint32_t size, std::uint8_t** bytes) override;

 private:
  Cbuffer& buffer_;
};

// Decodes the entry that `entry` describes (`size`, `first_block`) into `output`. `data` holds
// the `data_length` stored bytes that start at the entry's `data_offset`; nothing past them is
// read. An entry of size 0 has no blocks: it decodes to nothing whatever its other fields hold.
[[nodiscard]] std::int32_t DecodeEntryFromMemory(DecodedOutput& output, const BlockTable& table,
                                                 const ArchiveEntryRecord& entry,
                                                 const std::uint8_t* data,
                                                 std::uint64_t data_length);

// The same walk, reading each block at its place in the archive through the host's handle.
[[nodiscard]] std::int32_t ReadEntryFromArchive(const SourceDescriptor& source,
                                                DecodedOutput& output, const BlockTable& table,
                                                const ArchiveEntryRecord& entry);

}  // namespace psarc
