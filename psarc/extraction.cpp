#include "psarc/extraction.h"

#include "memory/cbuffer.h"
#include "memory/global_handle_memory.h"
#include "psarc/block_walker.h"

namespace psarc {
namespace {

// The host's contents block, obtained and locked for the walk to decode straight into, so that
// no second copy of the entry ever exists.
class ContentsBlockOutput final : public DecodedOutput {
 public:
  explicit ContentsBlockOutput(CGlobalHandleMemory& block) : block_(block) {}

  bool Begin(std::uint32_t size) override {
    if (block_.Allocate(size) == nullptr) return false;
    bytes_ = static_cast<std::uint8_t*>(block_.Lock());
    return true;
  }
  std::uint8_t* RoomFor(std::uint32_t offset, std::uint32_t) override { return bytes_ + offset; }

 private:
  CGlobalHandleMemory& block_;
  std::uint8_t* bytes_ = nullptr;
};

// Decoded bytes that are checked and dropped, each block into the same block-sized scratch.
class ScratchOutput final : public DecodedOutput {
 public:
  explicit ScratchOutput(std::uint32_t block_size) : block_size_(block_size) {}

  bool Begin(std::uint32_t size) override {
    return scratch_.Allocate(size < block_size_ ? size : block_size_) != nullptr;
  }
  std::uint8_t* RoomFor(std::uint32_t, std::uint32_t) override { return scratch_.bytes; }

 private:
  std::uint32_t block_size_;
  Cbuffer scratch_;
};

// When the host's block cannot be obtained, a walk through scratch tells an entry that does not
// decode (10) from a sound one that memory cannot hold (1), without holding the entry.
std::int32_t AnswerWithoutContents(const BlockTable& table, const std::uint8_t* data,
                                   const ArchiveEntryRecord& entry) {
  ScratchOutput scratch(table.block_size);
  const std::int32_t checked =
      DecodeEntryFromMemory(scratch, table, entry, data, entry.stored_size);
  return checked == kWalkDamaged ? kQdxBadInput : kQdxNoMemory;
}

}  // namespace

std::int32_t ExtractEntry(const BlockTable* table, const std::uint8_t* data,
                          ArchiveEntryRecord* entry, QdxMemoryHandle* contents) {
  if (table == nullptr) return kQdxBadInput;

  // On any failure the holder undoes its lock and frees the block: nothing reaches the host.
  CGlobalHandleMemory block;
  ContentsBlockOutput output(block);
  const std::int32_t walked =
      DecodeEntryFromMemory(output, *table, *entry, data, entry->stored_size);
  if (walked == kWalkNoMemory) return AnswerWithoutContents(*table, data, *entry);
  if (walked != kWalkDecoded) return kQdxBadInput;

  block.Unlock();
  *contents = block.Detach();
  entry->size = static_cast<std::uint32_t>(entry->size);
  return kQdxSuccess;
}

}  // namespace psarc
