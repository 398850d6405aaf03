/*
 * Builds archives in memory: content is cut into 64 KiB pieces, each stored as a zlib stream or
 * raw with a block table value, and the pieces are joined behind an encoded head. Both
 * BuildArchive overloads reserve the head as zeros, append the data while recording offsets, and
 * overwrite the zeros last, because the head holds offsets known only by then. Two seeded
 * generators supply repeatable content.
 */
#include "tools/archive_builder/archive_builder.h"

#include <zlib.h>

#include <algorithm>
#include <stdexcept>

#include "psarc/format.h"

namespace archive_builder {

// compressBound gives the worst-case output size, so compress2 has room even for data that grows.
// The call overwrites bound with the real length, which the resize then trims to.
StoredBlock ZlibBlock(const Bytes& decoded, int level) {
  uLongf bound = compressBound(static_cast<uLong>(decoded.size()));
  Bytes stored(bound);
  if (compress2(stored.data(), &bound, decoded.data(), static_cast<uLong>(decoded.size()), level) !=
      Z_OK) {
    throw std::runtime_error("compress2 failed");
  }
  stored.resize(bound);
  // Read the size before the move below; braces evaluate left to right, so stored would already be
  // moved from.
  const auto value = static_cast<std::uint32_t>(stored.size());
  return StoredBlock{std::move(stored), value};
}

StoredBlock RawBlock(const Bytes& decoded) {
  return StoredBlock{decoded, static_cast<std::uint32_t>(decoded.size())};
}

// Table value 0 carries no length, so it can only stand for exactly kBlockSize bytes; other sizes
// throw.
StoredBlock FullRawBlock(const Bytes& decoded) {
  if (decoded.size() != kBlockSize) throw std::invalid_argument("a full raw block is 64 KiB");
  return StoredBlock{decoded, 0};
}

// Unless raw is requested, zlib output is kept when it is smaller, and kZlib keeps it even when it
// grows. Output of exactly the input's size is dropped for raw, since its table value would equal
// that of a raw block. A raw piece of 100 bytes gets value 100, a full one gets 0.
StoredBlock StoreBlock(const Bytes& decoded, Storage storage, int level) {
  if (storage != Storage::kRaw) {
    StoredBlock compressed = ZlibBlock(decoded, level);
    const bool grows = compressed.stored.size() > decoded.size();
    if (compressed.stored.size() < decoded.size() || (storage == Storage::kZlib && grows)) {
      return compressed;
    }
  }
  return decoded.size() == kBlockSize ? FullRawBlock(decoded) : RawBlock(decoded);
}

// 150000 bytes give pieces of 65536, 65536 and 18928. Empty input gives no blocks at all.
std::vector<StoredBlock> SplitIntoBlocks(const Bytes& decoded, Storage storage, int level) {
  std::vector<StoredBlock> blocks;
  for (std::size_t start = 0; start < decoded.size(); start += kBlockSize) {
    const std::size_t end = std::min(decoded.size(), start + kBlockSize);
    const Bytes piece(decoded.begin() + static_cast<std::ptrdiff_t>(start),
                      decoded.begin() + static_cast<std::ptrdiff_t>(end));
    blocks.push_back(StoreBlock(piece, storage, level));
  }
  return blocks;
}

EntrySpec EntryOf(const Bytes& decoded, Storage storage, int level) {
  return EntrySpec{decoded.size(), SplitIntoBlocks(decoded, storage, level)};
}

BuiltArchive BuildArchive(const std::vector<EntrySpec>& entries, const ArchiveOptions& options) {
  std::size_t block_count = 0;
  for (const EntrySpec& entry : entries) block_count += entry.blocks.size();
  const std::uint64_t head_length = HeadLength(entries.size(), block_count);

  BuiltArchive built;
  built.table_offset = static_cast<std::uint32_t>(psarc::kHeaderSize +
                                                  psarc::kAcceptedTocEntrySize * entries.size());
  Bytes& out = built.bytes;
  // With the head's space already in out, out.size() is directly an offset from the start of the
  // archive.
  out.assign(head_length, 0);
  std::vector<TocEntry> toc;
  std::vector<std::uint32_t> block_values;
  for (const EntrySpec& entry : entries) {
    const auto first_block = static_cast<std::uint32_t>(block_values.size());
    EntryLayout layout{out.size(), 0, first_block, entry.size};
    toc.push_back(TocEntry{entry.name_digest, first_block, entry.size, out.size()});
    for (const StoredBlock& block : entry.blocks) {
      block_values.push_back(block.table_value);
      out.insert(out.end(), block.stored.begin(), block.stored.end());
      layout.stored_size += block.stored.size();
    }
    built.entries.push_back(layout);
  }
  const Bytes head = EncodeHead(toc, block_values, options);
  std::copy(head.begin(), head.end(), out.begin());
  return built;
}

// Table rows follow the entries' own order, while data follows layout.order, or entry order if
// that is empty. An entry left out of a non-empty order keeps its row and block values but has
// offset 0 and no data.
BuiltArchive BuildArchive(const std::vector<EntrySpec>& entries, const ArchiveOptions& options,
                          const DataLayout& layout) {
  std::vector<std::size_t> order = layout.order;
  if (order.empty()) {
    for (std::size_t i = 0; i < entries.size(); ++i) order.push_back(i);
  }
  std::vector<TocEntry> toc(entries.size());
  std::vector<std::uint32_t> block_values;
  BuiltArchive built;
  built.entries.resize(entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    toc[i] = TocEntry{entries[i].name_digest, static_cast<std::uint32_t>(block_values.size()),
                      entries[i].size, 0};
    built.entries[i] = EntryLayout{0, 0, toc[i].first_block, entries[i].size};
    for (const StoredBlock& block : entries[i].blocks) block_values.push_back(block.table_value);
  }
  // Extra values go after all real ones, so no first_block shifts; they only lengthen the head.
  block_values.insert(block_values.end(), layout.unused_values, kBlockSize - 1);
  built.table_offset = static_cast<std::uint32_t>(psarc::kHeaderSize +
                                                  psarc::kAcceptedTocEntrySize * entries.size());
  Bytes& out = built.bytes;
  out.assign(HeadLength(entries.size(), block_values.size()), 0);
  std::size_t with_data = 0;
  for (std::size_t index : order) with_data += entries[index].blocks.empty() ? 0 : 1;
  for (std::size_t index : order) {
    toc[index].data_offset = out.size();
    built.entries[index].data_offset = out.size();
    if (entries[index].blocks.empty()) continue;
    for (const StoredBlock& block : entries[index].blocks) {
      out.insert(out.end(), block.stored.begin(), block.stored.end());
      built.entries[index].stored_size += block.stored.size();
    }
    // The filler goes only between entries that have data. With A, an empty entry and C, with_data
    // starts at 2: filler follows A, the empty entry shares C's offset, and nothing follows C.
    if (--with_data > 0) out.insert(out.end(), layout.between.begin(), layout.between.end());
  }
  out.insert(out.end(), layout.after.begin(), layout.after.end());
  const Bytes head = EncodeHead(toc, block_values, options);
  std::copy(head.begin(), head.end(), out.begin());
  return built;
}

// Entry 0 is the name list, each name ending in a newline, and its name_digest is left unset. File
// i therefore lands at entry i + 1.
BuiltArchive BuildNamedArchive(const std::vector<NamedFile>& files, int level,
                               const ArchiveOptions& options) {
  std::string names;
  for (const NamedFile& file : files) names += file.name + "\n";
  std::vector<EntrySpec> entries;
  entries.push_back(EntryOf(Bytes(names.begin(), names.end()), Storage::kZlib, level));
  for (const NamedFile& file : files) {
    entries.push_back(EntryOf(file.contents, Storage::kZlib, level));
    entries.back().name_digest = Md5Of(file.name);
  }
  return BuildArchive(entries, options);
}

// Repeated words make this text compress well. The last word is cut off when count is reached.
Bytes PatternBytes(std::size_t count, std::uint32_t seed) {
  static const char kWords[][8] = {"psarc ", "block ", "entry ", "table ", "zlib\n", "name ",
                                   "data ", "<xml> "};
  Bytes out;
  out.reserve(count);
  std::uint32_t state = seed * 2654435761u + 1;
  while (out.size() < count) {
    // The word is picked from bits 16 to 18 because the low bits of such a generator repeat after
    // very few steps.
    state = state * 1103515245u + 12345u;
    for (const char* c = kWords[(state >> 16) % 8]; *c != '\0' && out.size() < count; ++c) {
      out.push_back(static_cast<std::uint8_t>(*c));
    }
  }
  return out;
}

// Xorshift output has little for zlib to shrink, and the same seed gives the same bytes.
Bytes NoiseBytes(std::size_t count, std::uint32_t seed) {
  Bytes out(count);
  std::uint64_t state = seed * 0x9E3779B97F4A7C15ull + 0x632BE59BD9B4E019ull;
  for (std::uint8_t& byte : out) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    byte = static_cast<std::uint8_t>(state >> 24);
  }
  return out;
}

}  // namespace archive_builder
