#include "psarc/extraction.h"

#include <cstring>

#include "memory/cbuffer.h"
#include "memory/global_handle_memory.h"
#include "psarc/block_walker.h"

namespace psarc {

std::int32_t ExtractEntry(const BlockTableRegistry& registry, const std::uint8_t* data,
                          ArchiveEntryRecord* entry, QdxMemoryHandle* contents) {
  const BlockTable* table = registry.Resolve(entry->block_table);
  if (table == nullptr) return kQdxBadInput;

  Cbuffer decoded;
  const std::int32_t walked = DecodeEntryFromMemory(decoded, *table, *entry, data,
                                                    entry->stored_size);
  if (walked == kWalkNoMemory) return kQdxNoMemory;
  if (walked != kWalkDecoded) return kQdxBadInput;

  const auto byte_count = static_cast<std::uint32_t>(entry->size);
  CGlobalHandleMemory block;
  if (block.Allocate(byte_count) == nullptr) return kQdxNoMemory;
  // The walker's zero padding behind the entry is not the host's.
  void* address = block.Lock();
  if (byte_count > 0) std::memcpy(address, decoded.bytes, byte_count);
  block.Unlock();
  *contents = block.Detach();
  entry->size = byte_count;
  return kQdxSuccess;
}

}  // namespace psarc
