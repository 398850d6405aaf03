#pragma once

#include <cstdint>
#include <vector>

#include "psarc/format.h"
#include "tools/archive_builder/md5.h"

// The bytes that open a PSARC archive: the 32-byte header, the table of contents and the
// block-size table. Both the in-memory builder and psarc-pack write them through here.
namespace archive_builder {

// The block size every archive the builder writes has: the one the plug-in reads.
constexpr std::uint32_t kBlockSize = psarc::kAcceptedBlockSize;
constexpr std::uint32_t kFormatVersion = 0x00010004;  // version 1.4, what writers put today

// The 40-bit fields of a table-of-contents entry.
constexpr std::uint64_t kMaxFortyBit = (std::uint64_t{1} << 40) - 1;

struct ArchiveOptions {
  std::uint32_t archive_flags = 0;
  std::uint32_t format_version = kFormatVersion;
  bool toc_length_counts_header = true;  // as real writers do; false: the table alone, as some count it
};

struct TocEntry {
  Digest name_digest{};        // zero for the names block, as writers leave it
  std::uint32_t first_block = 0;
  std::uint64_t size = 0;         // decoded bytes
  std::uint64_t data_offset = 0;  // file offset of the first stored block
};

// Bytes from the start of the archive to its first stored block.
std::uint64_t HeadLength(std::uint64_t entry_count, std::uint64_t block_count);

// The header's toc_length for that many entries and blocks, or false when it does not fit the
// header's 32 bits.
bool TocLengthFor(std::uint64_t entry_count, std::uint64_t block_count, const ArchiveOptions& options,
                  std::uint32_t* toc_length);

// HeadLength(toc.size(), block_values.size()) bytes. The caller checks TocLengthFor first and
// that every value fits its field.
std::vector<std::uint8_t> EncodeHead(const std::vector<TocEntry>& toc,
                                     const std::vector<std::uint32_t>& block_values,
                                     const ArchiveOptions& options);

}  // namespace archive_builder
