#pragma once

#include <cstdint>

// The PSARC layout as this plug-in reads it. Every number in the file is unsigned big-endian.
namespace psarc {

constexpr std::uint32_t kHeaderSize = 32;
constexpr std::uint32_t kMagicOffset = 0;
constexpr std::uint32_t kFormatVersionOffset = 4;
constexpr std::uint32_t kCompressionOffset = 8;
constexpr std::uint32_t kTocLengthOffset = 12;  // bytes read from kHeaderSize on
constexpr std::uint32_t kTocEntrySizeOffset = 16;
constexpr std::uint32_t kTocEntryCountOffset = 20;  // the names block included
constexpr std::uint32_t kBlockSizeOffset = 24;
constexpr std::uint32_t kArchiveFlagsOffset = 28;

constexpr std::uint8_t kMagic[4] = {'P', 'S', 'A', 'R'};
constexpr std::uint8_t kCompressionZlib[4] = {'z', 'l', 'i', 'b'};
constexpr std::uint32_t kAcceptedBlockSize = 65536;
constexpr std::uint32_t kAcceptedTocEntrySize = 30;
// Archive flags. Names compare without letter case; names are written with a leading '/'.
constexpr std::uint32_t kArchiveFlagIgnoreCase = 1;
constexpr std::uint32_t kArchiveFlagAbsoluteNames = 2;
// Set by games whose table of contents is encrypted from byte 32 on.
constexpr std::uint32_t kArchiveFlagEncryptedToc = 4;

// Fields of one table-of-contents entry, relative to its start.
constexpr std::uint32_t kTocNameDigestOffset = 0;  // 16 bytes, not used
constexpr std::uint32_t kTocFirstBlockOffset = 16;
constexpr std::uint32_t kTocSizeOffset = 20;        // 5 bytes
constexpr std::uint32_t kTocDataOffsetOffset = 25;  // 5 bytes

// Bytes of one record the listing hands the host, and of the padding behind a decoded entry
// that keeps it readable as zero-terminated text.
constexpr std::uint32_t kEntryRecordSize = 568;
constexpr std::uint32_t kDecodedPadding = 10;

// Entries this large cannot be held in one movable block by a 32-bit host.
constexpr std::uint64_t kMaxEntrySize = (std::uint64_t{1} << 31) - 1;

inline std::uint64_t ReadBe(const std::uint8_t* bytes, unsigned width) {
  std::uint64_t value = 0;
  for (unsigned i = 0; i < width; ++i) value = (value << 8) | bytes[i];
  return value;
}
inline std::uint32_t ReadBe16(const std::uint8_t* bytes) {
  return static_cast<std::uint32_t>(ReadBe(bytes, 2));
}
inline std::uint32_t ReadBe24(const std::uint8_t* bytes) {
  return static_cast<std::uint32_t>(ReadBe(bytes, 3));
}
inline std::uint32_t ReadBe32(const std::uint8_t* bytes) {
  return static_cast<std::uint32_t>(ReadBe(bytes, 4));
}
inline std::uint64_t ReadBe40(const std::uint8_t* bytes) { return ReadBe(bytes, 5); }

// Width of one block-size table value: the fewest bytes, at least 2, that can count to
// `block_size`. 65536 needs exactly 2.
constexpr unsigned BlockSizeValueWidth(std::uint32_t block_size) {
  unsigned width = 2;
  std::uint64_t reach = 65536;
  while (reach < block_size) {
    ++width;
    reach <<= 8;
  }
  return width;
}

// Number of blocks an entry of `size` decoded bytes occupies.
inline std::uint64_t BlockCount(std::uint64_t size, std::uint32_t block_size) {
  return size / block_size + (size % block_size != 0 ? 1 : 0);
}

}  // namespace psarc
