#include "psarc/extraction.h"

#include "memory/global_handle_memory.h"
#include "psarc/block_walker.h"

namespace psarc {
namespace {

// The host's contents block, obtained and locked for the walk to decode straight into, so that
// no second copy of the entry ever exists.
class ContentsBlockOutput final : public DecodedOutput {
 public:
  explicit ContentsBlockOutput(CGlobalHandleMemory& block) : block_(block) {}

  bool Obtain(std::uint32_t size, std::uint8_t** bytes) override {
    if (block_.Allocate(size) == nullptr) return false;
    *bytes = static_cast<std::uint8_t*>(block_.Lock());
    return true;
  }

 private:
  CGlobalHandleMemory& block_;
};

}  // namespace

std::int32_t ExtractEntry(const BlockTable* table, const std::uint8_t* data,
                          ArchiveEntryRecord* entry, QdxMemoryHandle* contents) {
  if (table == nullptr) return kQdxBadInput;

  // On any failure the holder undoes its lock and frees the block: nothing reaches the host.
  CGlobalHandleMemory block;
  ContentsBlockOutput output(block);
  const std::int32_t walked =
      DecodeEntryFromMemory(output, *table, *entry, data, entry->stored_size);
  if (walked == kWalkNoMemory) return kQdxNoMemory;
  if (walked != kWalkDecoded) return kQdxBadInput;

  block.Unlock();
  *contents = block.Detach();
  entry->size = static_cast<std::uint32_t>(entry->size);
  return kQdxSuccess;
}

}  // namespace psarc
