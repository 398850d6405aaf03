#include "tools/archive_builder/archive_builder.h"

#include <zlib.h>

#include <algorithm>
#include <iterator>
#include <stdexcept>

namespace fixture {
namespace {

void PutBe(Bytes& out, std::size_t at, std::uint64_t value, unsigned width) {
  for (unsigned i = 0; i < width; ++i) {
    out[at + i] = static_cast<std::uint8_t>(value >> (8 * (width - 1 - i)));
  }
}

}  // namespace

StoredBlock ZlibBlock(const Bytes& decoded, int level) {
  uLongf bound = compressBound(static_cast<uLong>(decoded.size()));
  Bytes stored(bound);
  if (compress2(stored.data(), &bound, decoded.data(), static_cast<uLong>(decoded.size()), level) !=
      Z_OK) {
    throw std::runtime_error("compress2 failed");
  }
  stored.resize(bound);
  const auto value = static_cast<std::uint32_t>(stored.size());
  return StoredBlock{std::move(stored), value};
}

StoredBlock RawBlock(const Bytes& decoded) {
  return StoredBlock{decoded, static_cast<std::uint32_t>(decoded.size())};
}

StoredBlock FullRawBlock(const Bytes& decoded) {
  if (decoded.size() != kBlockSize) throw std::invalid_argument("a full raw block is 64 KiB");
  return StoredBlock{decoded, 0};
}

std::vector<StoredBlock> SplitIntoBlocks(const Bytes& decoded, Storage storage, int level) {
  std::vector<StoredBlock> blocks;
  for (std::size_t start = 0; start < decoded.size(); start += kBlockSize) {
    const std::size_t end = std::min(decoded.size(), start + kBlockSize);
    const Bytes piece(decoded.begin() + static_cast<std::ptrdiff_t>(start),
                      decoded.begin() + static_cast<std::ptrdiff_t>(end));
    if (storage != Storage::kRaw) {
      StoredBlock compressed = ZlibBlock(piece, level);
      if (storage == Storage::kZlib || compressed.stored.size() < piece.size()) {
        blocks.push_back(std::move(compressed));
        continue;
      }
    }
    if (piece.size() == kBlockSize) {
      blocks.push_back(FullRawBlock(piece));
    } else {
      blocks.push_back(RawBlock(piece));
    }
  }
  return blocks;
}

EntrySpec EntryOf(const Bytes& decoded, Storage storage, int level) {
  return EntrySpec{decoded.size(), SplitIntoBlocks(decoded, storage, level)};
}

BuiltArchive BuildArchive(const std::vector<EntrySpec>& entries, const ArchiveOptions& options) {
  std::size_t block_count = 0;
  for (const EntrySpec& entry : entries) block_count += entry.blocks.size();
  const std::size_t toc_entries_length = 30 * entries.size();
  const std::size_t table_length = 2 * block_count;
  const std::size_t data_start = 32 + toc_entries_length + table_length;

  BuiltArchive built;
  built.table_offset = static_cast<std::uint32_t>(32 + toc_entries_length);
  Bytes& out = built.bytes;
  out.assign(data_start, 0);
  const std::uint8_t header_words[] = {'P', 'S', 'A', 'R'};
  std::copy(std::begin(header_words), std::end(header_words), out.begin());
  PutBe(out, 4, options.format_version, 4);
  out[8] = 'z';
  out[9] = 'l';
  out[10] = 'i';
  out[11] = 'b';
  const std::size_t toc_length =
      toc_entries_length + table_length + (options.toc_length_counts_header ? 32 : 0);
  PutBe(out, 12, toc_length, 4);
  PutBe(out, 16, 30, 4);
  PutBe(out, 20, entries.size(), 4);
  PutBe(out, 24, kBlockSize, 4);
  PutBe(out, 28, options.archive_flags, 4);

  std::uint32_t block_index = 0;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const EntrySpec& entry = entries[i];
    EntryLayout layout{out.size(), 0, block_index, entry.size};
    const std::size_t toc_at = 32 + 30 * i;
    for (unsigned d = 0; d < 16; ++d) out[toc_at + d] = static_cast<std::uint8_t>(i * 16 + d);
    PutBe(out, toc_at + 16, block_index, 4);
    PutBe(out, toc_at + 20, entry.size, 5);
    PutBe(out, toc_at + 25, layout.data_offset, 5);
    for (const StoredBlock& block : entry.blocks) {
      PutBe(out, built.table_offset + 2 * block_index, block.table_value, 2);
      out.insert(out.end(), block.stored.begin(), block.stored.end());
      layout.stored_size += block.stored.size();
      ++block_index;
    }
    built.entries.push_back(layout);
  }
  return built;
}

BuiltArchive BuildNamedArchive(const std::vector<NamedFile>& files, int level,
                               const ArchiveOptions& options) {
  std::string names;
  for (const NamedFile& file : files) names += file.name + "\n";
  std::vector<EntrySpec> entries;
  entries.push_back(EntryOf(Bytes(names.begin(), names.end()), Storage::kZlib, level));
  for (const NamedFile& file : files) entries.push_back(EntryOf(file.contents, Storage::kZlib, level));
  return BuildArchive(entries, options);
}

Bytes PatternBytes(std::size_t count, std::uint32_t seed) {
  static const char kWords[][8] = {"psarc ", "block ", "entry ", "table ", "zlib\n", "name ",
                                   "data ", "<xml> "};
  Bytes out;
  out.reserve(count);
  std::uint32_t state = seed * 2654435761u + 1;
  while (out.size() < count) {
    state = state * 1103515245u + 12345u;
    for (const char* c = kWords[(state >> 16) % 8]; *c != '\0' && out.size() < count; ++c) {
      out.push_back(static_cast<std::uint8_t>(*c));
    }
  }
  return out;
}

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

}  // namespace fixture
