#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/common/archive/archive.h"

// The archive a repack is made like, as it lies in its file: the header, the table of contents'
// rows and the block-length table as bytes, and where each entry's blocks and stored bytes are.
// A repack copies all of it that no change touches, so this keeps the bytes themselves, not a
// reading of them.
namespace archive_builder {

struct OriginalEntry {
  std::uint32_t first_block = 0;
  std::uint64_t size = 0;         // decoded bytes
  std::uint64_t data_offset = 0;  // as the row gives it, whatever an empty entry holds there
  std::uint64_t blocks = 0;       // the blocks `size` takes
  std::uint64_t stored = 0;       // the stored bytes of its blocks, when the table gives them
  bool placed = false;  // its blocks lie in the table and its stored bytes in the data region
  bool shared = false;  // another entry's blocks or stored bytes overlap its own
};

class OriginalLayout {
 public:
  // Reads the head of `archive`, which was opened and listed. False with the problem when the
  // file no longer gives what its header claims; memory failures throw std::bad_alloc.
  bool Read(const host::Archive& archive, std::string* problem);

  const std::vector<std::uint8_t>& Header() const { return header_; }
  // The table of contents' row of entry `index`, kAcceptedTocEntrySize bytes.
  const std::uint8_t* Row(std::size_t index) const;
  const std::vector<OriginalEntry>& Entries() const { return entries_; }
  // The block-length table's values, in the file's order, those no entry uses included.
  const std::vector<std::uint16_t>& Values() const { return values_; }
  // Where the values end and the data region (entries' stored bytes, and any bytes between or
  // after them) begins; it runs to FileLength().
  std::uint64_t DataStart() const { return data_start_; }
  std::uint64_t FileLength() const { return file_length_; }
  std::uint32_t TocLength() const { return toc_length_; }
  std::uint32_t ArchiveFlags() const { return archive_flags_; }
  // Why the entries cannot be laid out anew (an entry's blocks outside the table, stored bytes
  // outside the data region, a table running into the data); empty when every entry can.
  const std::string& Unplaced() const { return unplaced_; }

 private:
  // Marks the entries whose blocks (or, `in_data`, stored bytes) overlap another's.
  void MarkShared(bool in_data);

  std::vector<std::uint8_t> header_;
  std::vector<std::uint8_t> rows_;
  std::vector<OriginalEntry> entries_;
  std::vector<std::uint16_t> values_;
  std::uint64_t data_start_ = 0;
  std::uint64_t file_length_ = 0;
  std::uint32_t toc_length_ = 0;
  std::uint32_t archive_flags_ = 0;
  std::string unplaced_;
};

}  // namespace archive_builder
