#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/archive_builder/archive_head.h"
#include "tools/archive_builder/md5.h"

// Builds PSARC archives in memory, block by block, so that tests, seeds and benchmarks show the
// exact bytes they are about. Not part of the plug-in.
namespace archive_builder {

using Bytes = std::vector<std::uint8_t>;

struct StoredBlock {
  Bytes stored;              // the bytes as they lie in the archive
  std::uint32_t table_value; // 0 for a full raw block, else stored.size()
};

StoredBlock ZlibBlock(const Bytes& decoded, int level = 9);
StoredBlock RawBlock(const Bytes& decoded);
StoredBlock FullRawBlock(const Bytes& decoded);  // exactly kBlockSize bytes

// kSmallest: zlib where it shrinks the block, raw where it does not, as archivers store them.
// kZlib: zlib even where it grows the block, but raw where the stream is exactly as long as the
// block, since readers take a block as long as its room for raw.
enum class Storage { kZlib, kRaw, kSmallest };

// Stores one block of at most kBlockSize decoded bytes as `storage` asks.
StoredBlock StoreBlock(const Bytes& decoded, Storage storage, int level = 9);

// Cuts `decoded` into kBlockSize pieces and stores each: zlib at `level`, or raw (full raw for
// whole blocks), or whichever is smaller.
std::vector<StoredBlock> SplitIntoBlocks(const Bytes& decoded, Storage storage, int level = 9);

struct EntrySpec {
  std::uint64_t size;               // the decoded size the table of contents claims
  std::vector<StoredBlock> blocks;
  Digest name_digest{};             // zero for the names block, as writers leave it
};

struct EntryLayout {
  std::uint64_t data_offset;
  std::uint64_t stored_size;
  std::uint32_t first_block;
  std::uint64_t size;
};

struct BuiltArchive {
  Bytes bytes;
  std::vector<EntryLayout> entries;
  std::uint32_t table_offset;  // file offset of the block-size table
};

// Entry 0 is the names block; callers supply it like any other entry.
BuiltArchive BuildArchive(const std::vector<EntrySpec>& entries, const ArchiveOptions& options = {});

// Where the data lies, for archives laid out as other writers lay them out.
struct DataLayout {
  std::vector<std::size_t> order;  // the entries whose data comes first, then next, ...; empty:
                                   // the table's order
  Bytes between;                   // after the data of each entry that has some, but the last
  Bytes after;                     // after the last entry's data, to the end of the file
  std::size_t unused_values = 0;   // values no entry uses, at the end of the block-size table
};

// As above, with the entries' blocks where `layout` puts them; the block-size table keeps the
// table of contents' order. An empty entry's data offset is where it stands in `layout.order`.
BuiltArchive BuildArchive(const std::vector<EntrySpec>& entries, const ArchiveOptions& options,
                          const DataLayout& layout);

struct NamedFile {
  std::string name;
  Bytes contents;
};

// A well-formed archive: a zlib names block of `name\n` lines, then every file in zlib blocks,
// each entry with the MD5 of its name.
BuiltArchive BuildNamedArchive(const std::vector<NamedFile>& files, int level = 9,
                               const ArchiveOptions& options = {});

EntrySpec EntryOf(const Bytes& decoded, Storage storage, int level = 9);

// Deterministic bytes for fixtures: text-like, so that zlib has something to compress.
Bytes PatternBytes(std::size_t count, std::uint32_t seed = 1);
// Deterministic bytes that zlib cannot shrink.
Bytes NoiseBytes(std::size_t count, std::uint32_t seed = 1);

}  // namespace archive_builder
