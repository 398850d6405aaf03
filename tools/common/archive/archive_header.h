#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The format's constants only: the host reads the header and the block-length table for
// itself, to describe an archive and to hand its large entries over in spans of blocks; it reads
// every entry's bytes through the plug-in alone.
#include "psarc/format.h"

// The 32-byte header of a PSARC file as the host reads it for itself: to say what an archive is
// (info ARCHIVE) and why the plug-in does not take one.
namespace host {

struct ArchiveHeader {
  std::size_t length = 0;  // bytes of the header there were, at most psarc::kHeaderSize
  bool is_psarc = false;   // psarc::kHeaderSize bytes that begin "PSAR"
  std::uint32_t format_version = 0;
  std::string compression;  // the four bytes of the compression field, as they are
  std::uint32_t toc_length = 0;
  std::uint32_t toc_entry_size = 0;
  std::uint32_t toc_entry_count = 0;
  std::uint32_t block_size = 0;
  std::uint32_t archive_flags = 0;
};

ArchiveHeader ReadArchiveHeader(const std::uint8_t* bytes, std::size_t length);

// "1.4" for 0x00010004.
std::string FormatVersionText(std::uint32_t format_version);
// The compression field as text, with any byte that is no printable ASCII as \xNN.
std::string CompressionText(const ArchiveHeader& header);

// Why the plug-in does not take a file with this header: "not a PSARC file", "a PSARC archive
// with lzma blocks; ...". Empty when the header is one the plug-in takes.
std::string WhyNotTaken(const ArchiveHeader& header);
// What an encrypted table of contents means, for the message that the listing failed.
std::string EncryptedTocText();

}  // namespace host
