#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "contract/host_interface.h"

// How psarc_fuzz reads the record it forges for QDX_GetFile from the last kForgeLength bytes of
// its input (which stay part of the archive too, so that an archive keeps its meaning as a
// seed). The forgery starts from one listed record, or from an empty one when nothing was
// listed, and replaces the fields its mask names with the values that follow.
//
//   byte 0      index of the listed record it starts from (modulo the count)
//   byte 1      mask: which of the six fields below replace the listed record's
//   bytes 2-37  format_id (4), size (8), stored_size (8), data_offset (8), first_block (4),
//               block_table (4), little-endian
namespace forged_record {

enum Field : std::uint8_t {
  kFormatId = 1,
  kSize = 2,
  kStoredSize = 4,
  kDataOffset = 8,
  kFirstBlock = 16,
  kBlockTable = 32,
};

struct Forgery {
  std::uint8_t base_index = 0;
  std::uint8_t mask = 0;
  std::uint32_t format_id = 0;
  std::uint64_t size = 0;
  std::uint64_t stored_size = 0;
  std::uint64_t data_offset = 0;
  std::uint32_t first_block = 0;
  std::uint32_t block_table = 0;
};

constexpr std::size_t kForgeLength = 38;

inline std::uint64_t ReadLe(const std::uint8_t* bytes, unsigned width) {
  std::uint64_t value = 0;
  for (unsigned i = width; i > 0; --i) value = (value << 8) | bytes[i - 1];
  return value;
}

inline void AppendLe(std::vector<std::uint8_t>& out, std::uint64_t value, unsigned width) {
  for (unsigned i = 0; i < width; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// The forgery in the input's last kForgeLength bytes; an empty mask for a shorter input.
inline Forgery ReadForgery(const std::uint8_t* input, std::size_t size) {
  Forgery forgery;
  if (size < kForgeLength) return forgery;
  const std::uint8_t* tail = input + size - kForgeLength;
  forgery.base_index = tail[0];
  forgery.mask = tail[1];
  forgery.format_id = static_cast<std::uint32_t>(ReadLe(tail + 2, 4));
  forgery.size = ReadLe(tail + 6, 8);
  forgery.stored_size = ReadLe(tail + 14, 8);
  forgery.data_offset = ReadLe(tail + 22, 8);
  forgery.first_block = static_cast<std::uint32_t>(ReadLe(tail + 30, 4));
  forgery.block_table = static_cast<std::uint32_t>(ReadLe(tail + 34, 4));
  return forgery;
}

// The bytes ReadForgery reads back as `forgery`, to be appended to a seed archive.
inline std::vector<std::uint8_t> EncodeForgery(const Forgery& forgery) {
  std::vector<std::uint8_t> out = {forgery.base_index, forgery.mask};
  AppendLe(out, forgery.format_id, 4);
  AppendLe(out, forgery.size, 8);
  AppendLe(out, forgery.stored_size, 8);
  AppendLe(out, forgery.data_offset, 8);
  AppendLe(out, forgery.first_block, 4);
  AppendLe(out, forgery.block_table, 4);
  return out;
}

inline ArchiveEntryRecord Forge(const Forgery& forgery, const std::vector<ArchiveEntryRecord>& listed) {
  ArchiveEntryRecord record{};
  if (!listed.empty()) record = listed[forgery.base_index % listed.size()];
  if (forgery.mask & kFormatId) record.format_id = forgery.format_id;
  if (forgery.mask & kSize) record.size = forgery.size;
  if (forgery.mask & kStoredSize) record.stored_size = forgery.stored_size;
  if (forgery.mask & kDataOffset) record.data_offset = forgery.data_offset;
  if (forgery.mask & kFirstBlock) record.first_block = forgery.first_block;
  if (forgery.mask & kBlockTable) record.block_table = forgery.block_table;
  return record;
}

}  // namespace forged_record
