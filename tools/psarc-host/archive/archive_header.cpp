/*
 * Decodes the fixed header at the start of a PSARC file and words what it holds for messages.
 * ReadArchiveHeader turns raw bytes into an ArchiveHeader, and the text functions work from its
 * fields without touching the file again. WhyNotTaken judges from those fields whether the plug-in
 * can take the archive, an empty string meaning that it can.
 */
#include "tools/psarc-host/archive/archive_header.h"

#include <cstdio>

namespace host {
namespace {

constexpr std::size_t kMagicOffset = 0;
constexpr std::size_t kFormatVersionOffset = 4;
constexpr std::size_t kCompressionOffset = 8;
constexpr std::size_t kTocLengthOffset = 12;
constexpr std::size_t kTocEntrySizeOffset = 16;
constexpr std::size_t kTocEntryCountOffset = 20;
constexpr std::size_t kBlockSizeOffset = 24;
constexpr std::size_t kArchiveFlagsOffset = 28;

// What the plug-in takes.
constexpr char kTakenCompression[] = "zlib";
constexpr std::uint32_t kTakenBlockSize = 65536;
constexpr std::uint32_t kTakenTocEntrySize = 30;

// Header numbers are big-endian. Each byte is widened to unsigned before the shift, so a first
// byte of 0x80 or more cannot overflow a signed int.
std::uint32_t ReadBe32(const std::uint8_t* bytes) {
  return (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) |
         (std::uint32_t{bytes[2]} << 8) | std::uint32_t{bytes[3]};
}

}  // namespace

ArchiveHeader ReadArchiveHeader(const std::uint8_t* bytes, std::size_t length) {
  ArchiveHeader header;
  // A short input records its true length and gets no other field filled in; WhyNotTaken relies on
  // that to tell a cut-off file from a foreign one.
  header.length = length < kHeaderSize ? length : kHeaderSize;
  if (length < kHeaderSize) return header;
  header.is_psarc = std::string(reinterpret_cast<const char*>(bytes + kMagicOffset), 4) == "PSAR";
  header.format_version = ReadBe32(bytes + kFormatVersionOffset);
  header.compression.assign(reinterpret_cast<const char*>(bytes + kCompressionOffset), 4);
  header.toc_length = ReadBe32(bytes + kTocLengthOffset);
  header.toc_entry_size = ReadBe32(bytes + kTocEntrySizeOffset);
  header.toc_entry_count = ReadBe32(bytes + kTocEntryCountOffset);
  header.block_size = ReadBe32(bytes + kBlockSizeOffset);
  header.archive_flags = ReadBe32(bytes + kArchiveFlagsOffset);
  return header;
}

// Major version in the high 16 bits, minor in the low 16: 0x00010004 gives "1.4".
std::string FormatVersionText(std::uint32_t format_version) {
  return std::to_string(format_version >> 16) + "." + std::to_string(format_version & 0xFFFF);
}

std::string CompressionText(const ArchiveHeader& header) {
  std::string text;
  // Taken as unsigned so that byte 0xFF comes out as \xff and is not sign-extended past the
  // five-byte buffer.
  for (unsigned char c : header.compression) {
    if (c >= 0x20 && c < 0x7F) {
      text += static_cast<char>(c);
    } else {
      char escaped[5];
      std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
      text += escaped;
    }
  }
  return text;
}

// Length is tested first because a short header has no other field read, then the magic, without
// which the remaining fields mean nothing.
std::string WhyNotTaken(const ArchiveHeader& header) {
  if (header.length < kHeaderSize) {
    return "not a PSARC file (" + std::to_string(header.length) +
           " bytes, less than a header's 32)";
  }
  if (!header.is_psarc) return "not a PSARC file (it does not begin with \"PSAR\")";
  if (header.compression != kTakenCompression) {
    return "a PSARC archive with " + CompressionText(header) +
           " blocks; the plug-in reads zlib blocks only";
  }
  if (header.block_size != kTakenBlockSize) {
    return "a PSARC archive with blocks of " + std::to_string(header.block_size) +
           " bytes; the plug-in reads blocks of 65536 bytes only";
  }
  if (header.toc_entry_size != kTakenTocEntrySize) {
    return "a PSARC archive with table-of-contents entries of " +
           std::to_string(header.toc_entry_size) +
           " bytes; the plug-in reads entries of 30 bytes only";
  }
  return std::string();
}

std::string EncryptedTocText() {
  return "its table of contents is encrypted (archive flag 4): it cannot be read without the key "
         "of the program that wrote it";
}

}  // namespace host
