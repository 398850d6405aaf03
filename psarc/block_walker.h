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

// Where a walk writes an entry's decoded bytes. The walk begins the output only once the
// entry's claims have passed their checks, so a hostile size is refused before its memory is
// obtained.
class DecodedOutput {
 public:
  virtual ~DecodedOutput() = default;
  // An entry of `size` decoded bytes begins; false when its memory cannot be obtained.
  [[nodiscard]] virtual bool Begin(std::uint32_t size) = 0;
  // Where the `count` decoded bytes from `offset` on go (`offset` + `count` within the size
  // given to Begin, `count` within one block); null when the memory cannot be obtained.
  [[nodiscard]] virtual std::uint8_t* RoomFor(std::uint32_t offset, std::uint32_t count) = 0;
  // The `count` bytes from `offset` on are decoded; false when nothing behind them is needed,
  // which ends the walk there, its later blocks neither read nor checked.
  [[nodiscard]] virtual bool NeedsMoreAfter(std::uint32_t /*offset*/, std::uint32_t /*count*/) {
    return true;
  }
};

// The decoded bytes in a Cbuffer followed by zero padding, so that they read as zero-terminated
// text (the names block). The buffer grows with what decodes, doubling, so that a size claimed
// over blocks that do not decode costs no more than about twice the bytes that did.
class PaddedBufferOutput final : public DecodedOutput {
 public:
  explicit PaddedBufferOutput(Cbuffer& buffer) : buffer_(buffer) {}
  bool Begin(std::uint32_t size) override;
  std::uint8_t* RoomFor(std::uint32_t offset, std::uint32_t count) override;

 private:
  Cbuffer& buffer_;
  std::uint32_t size_ = 0;  // the entry's decoded size, the most the buffer grows to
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
