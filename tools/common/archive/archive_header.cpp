/*
 * Reads the fixed-size header from a buffer into plain fields and puts into words what those
 * fields say. ReadArchiveHeader runs first and judges nothing beyond the magic bytes; WhyNotTaken
 * then compares its result with the values the plug-in takes. The other functions supply text for
 * messages, and no state is kept between calls.
 */
#include "tools/common/archive/archive_header.h"

#include <cstdio>
#include <cstring>

namespace host {
namespace {

using psarc::ReadBe32;

}  // namespace

ArchiveHeader ReadArchiveHeader(const std::uint8_t* bytes, std::size_t length) {
  ArchiveHeader header;
  header.length = length < psarc::kHeaderSize ? length : psarc::kHeaderSize;
  // A short buffer leaves the remaining fields at their defaults, so `length` has to be tested
  // before they mean anything.
  if (length < psarc::kHeaderSize) return header;
  header.is_psarc =
      std::memcmp(bytes + psarc::kMagicOffset, psarc::kMagic, sizeof psarc::kMagic) == 0;
  header.format_version = ReadBe32(bytes + psarc::kFormatVersionOffset);
  // Copied by count, not as a C string, so a zero byte in the field is kept.
  header.compression.assign(reinterpret_cast<const char*>(bytes + psarc::kCompressionOffset),
                            sizeof psarc::kCompressionZlib);
  header.toc_length = ReadBe32(bytes + psarc::kTocLengthOffset);
  header.toc_entry_size = ReadBe32(bytes + psarc::kTocEntrySizeOffset);
  header.toc_entry_count = ReadBe32(bytes + psarc::kTocEntryCountOffset);
  header.block_size = ReadBe32(bytes + psarc::kBlockSizeOffset);
  header.archive_flags = ReadBe32(bytes + psarc::kArchiveFlagsOffset);
  return header;
}

std::string FormatVersionText(std::uint32_t format_version) {
  return std::to_string(format_version >> 16) + "." + std::to_string(format_version & 0xFFFF);
}

std::string CompressionText(const ArchiveHeader& header) {
  std::string text;
  // Read as unsigned char so that 0xE9 becomes \xe9; a negative value would widen to more digits
  // than the five-byte buffer holds.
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

// Reports the first mismatch only. The order matters: the later fields describe a PSARC archive
// only once the length and the magic have passed.
std::string WhyNotTaken(const ArchiveHeader& header) {
  if (header.length < psarc::kHeaderSize) {
    return "not a PSARC file (" + std::to_string(header.length) +
           " bytes, less than a header's 32)";
  }
  if (!header.is_psarc) return "not a PSARC file (it does not begin with \"PSAR\")";
  const std::string zlib(reinterpret_cast<const char*>(psarc::kCompressionZlib),
                         sizeof psarc::kCompressionZlib);
  if (header.compression != zlib) {
    return "a PSARC archive with " + CompressionText(header) +
           " blocks; the plug-in reads zlib blocks only";
  }
  if (header.block_size != psarc::kAcceptedBlockSize) {
    return "a PSARC archive with blocks of " + std::to_string(header.block_size) +
           " bytes; the plug-in reads blocks of 65536 bytes only";
  }
  if (header.toc_entry_size != psarc::kAcceptedTocEntrySize) {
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
