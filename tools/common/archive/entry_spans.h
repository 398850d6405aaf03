#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "contract/host_interface.h"

namespace host {

// The archive's block-length table, read once: the stored length of every block (0 meaning a
// full block of `block_size` stored bytes), with the stored bytes before every
// kSampleBlocks-th block, so that the stored bytes of any span of blocks are summed in a few
// steps however many blocks it holds, and entries that share blocks cost no more than one.
class BlockLengths {
 public:
  static constexpr std::uint64_t kSampleBlocks = 64;

  BlockLengths(std::vector<std::uint16_t> values, std::uint32_t block_size);

  std::uint64_t Count() const { return values_.size(); }
  std::uint32_t BlockSize() const { return block_size_; }
  // The stored bytes of blocks `first` to `first` + `count`, which lie within Count().
  std::uint64_t StoredBytes(std::uint64_t first, std::uint64_t count) const {
    return Before(first + count) - Before(first);
  }

 private:
  std::uint64_t Stored(std::uint64_t block) const {
    return values_[block] == 0 ? block_size_ : values_[block];
  }
  std::uint64_t Before(std::uint64_t block) const;

  std::vector<std::uint16_t> values_;
  std::uint32_t block_size_;
  std::vector<std::uint64_t> sums_;  // sums_[k]: stored bytes before block k * kSampleBlocks
};

// An entry handed to the plug-in as spans of its blocks, each span a record of its own: whole
// blocks from `first_block` + k, the span's decoded size, data offset and stored bytes. The
// plug-in decodes exactly what a record describes, so the spans' bytes, in order, are the
// entry's, while no more than one span need be held at once. A span is made when it is asked
// for, so that an entry of millions of blocks costs no list of them.
class EntrySpans {
 public:
  // The entry as one span of its own.
  explicit EntrySpans(const ArchiveEntryRecord& entry) : entry_(entry) {}
  // Spans of `span_blocks` blocks (the last may hold fewer) when `lengths` gives the entry's
  // blocks as listed (all of them, summing to its `stored_size`); otherwise the entry whole.
  EntrySpans(const ArchiveEntryRecord& entry, const BlockLengths& lengths,
             std::uint32_t span_blocks);

  // False when the entry goes to the plug-in whole.
  bool Cut() const { return lengths_ != nullptr; }
  std::size_t Count() const { return count_; }
  ArchiveEntryRecord At(std::size_t k) const;

 private:
  ArchiveEntryRecord entry_;
  const BlockLengths* lengths_ = nullptr;
  std::uint32_t span_blocks_ = 0;
  std::uint64_t block_count_ = 0;
  std::size_t count_ = 1;
};

}  // namespace host
