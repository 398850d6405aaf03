#include "psarc/block_walker.h"

#include <libdeflate.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <mutex>

#include "platform/platform.h"
#include "psarc/format.h"

namespace psarc {
namespace {

// Where a walk takes each block's stored bytes from.
class StoredBlocks {
 public:
  virtual ~StoredBlocks() = default;
  // The `count` stored bytes at `position`, or null when they are not all there.
  virtual const std::uint8_t* Take(std::uint64_t position, std::uint32_t count) = 0;
};

class StoredBlocksInMemory final : public StoredBlocks {
 public:
  StoredBlocksInMemory(const std::uint8_t* data, std::uint64_t length)
      : data_(data), length_(length) {}

  const std::uint8_t* Take(std::uint64_t position, std::uint32_t count) override {
    if (position > length_ || count > length_ - position) return nullptr;
    return data_ + position;
  }

 private:
  const std::uint8_t* data_;
  std::uint64_t length_;
};

class StoredBlocksInFile final : public StoredBlocks {
 public:
  StoredBlocksInFile(platform::FileHandle file, std::uint64_t data_offset, Cbuffer& block_buffer)
      : file_(file), data_offset_(data_offset), block_buffer_(block_buffer) {}

  const std::uint8_t* Take(std::uint64_t position, std::uint32_t count) override {
    if (count > block_buffer_.length || position > UINT64_MAX - data_offset_) return nullptr;
    // A short read is damage: the buffer's tail would still hold an earlier block's bytes.
    if (platform::ReadAt(file_, data_offset_ + position, block_buffer_.bytes, count) != count) return nullptr;
    return block_buffer_.bytes;
  }

 private:
  platform::FileHandle file_;
  std::uint64_t data_offset_;  // the entry's first stored byte in the file
  Cbuffer& block_buffer_;
};

constexpr unsigned kZlibMethodDeflate = 8;

bool StartsWithZlibHeader(const std::uint8_t* stored, std::uint32_t count) {
  if (count < 2) return false;
  const unsigned method_and_window = stored[0];
  const unsigned flags = stored[1];
  return (method_and_window & 0x0F) == kZlibMethodDeflate && (method_and_window >> 4) <= 7 &&
         (method_and_window * 256 + flags) % 31 == 0;
}

// Decompressors kept from walk to walk, up to kMostKept: each is an allocation of about 10 KiB
// that a host decoding thousands of small entries, on several threads, would otherwise make and
// free for every one of them.
class KeptDecompressors {
 public:
  static constexpr std::size_t kMostKept = 64;

  KeptDecompressors() = default;
  KeptDecompressors(const KeptDecompressors&) = delete;
  KeptDecompressors& operator=(const KeptDecompressors&) = delete;
  ~KeptDecompressors() {
    for (std::size_t i = 0; i < count_; ++i) libdeflate_free_decompressor(kept_[i]);
  }

  // A kept one, or a new one; null when none can be had.
  libdeflate_decompressor* Take() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (count_ > 0) return kept_[--count_];
    }
    return libdeflate_alloc_decompressor();
  }
  void Give(libdeflate_decompressor* decompressor) {
    if (decompressor == nullptr) return;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (count_ < kMostKept) {
        kept_[count_++] = decompressor;
        return;
      }
    }
    libdeflate_free_decompressor(decompressor);
  }

 private:
  std::mutex mutex_;
  libdeflate_decompressor* kept_[kMostKept] = {};
  std::size_t count_ = 0;
};

KeptDecompressors& Kept() {
  static KeptDecompressors kept;
  return kept;
}

// One decompressor serves every block of a walk, taken at its first zlib block: an entry of
// raw blocks needs none.
class Inflater {
 public:
  Inflater() = default;
  Inflater(const Inflater&) = delete;
  Inflater& operator=(const Inflater&) = delete;
  ~Inflater() { Kept().Give(decompressor_); }

  // True only when the stream is whole, checksum included, and yields exactly `room` bytes
  // (libdeflate answers a stream that yields fewer or more as a short output or a lack of
  // space). `no_memory`: set when no decompressor could be had.
  bool InflatesExactly(std::uint8_t* destination, std::uint32_t room, const std::uint8_t* stored,
                       std::uint32_t count, bool* no_memory) {
    if (decompressor_ == nullptr) decompressor_ = Kept().Take();
    if (decompressor_ == nullptr) {
      *no_memory = true;
      return false;
    }
    return libdeflate_zlib_decompress(decompressor_, stored, count, destination, room, nullptr) ==
           LIBDEFLATE_SUCCESS;
  }

 private:
  libdeflate_decompressor* decompressor_ = nullptr;
};

// Deflate cannot shrink data by more than 1032 to 1, so a block's stored length bounds what it
// can produce.
constexpr std::uint64_t kMaxDeflateRatio = 1032;

// Sizes, table references and stored lengths a walk relies on, checked before anything is
// allocated, so that a hostile claim is answered without asking for its memory.
std::int32_t CheckEntry(const BlockTable& table, const ArchiveEntryRecord& entry,
                        std::uint64_t stored_available) {
  // Another writer leaves the block fields of an empty entry as whatever its memory held.
  if (entry.size == 0) return kWalkDecoded;
  if (entry.size > kMaxEntrySize) return kWalkNoMemory;
  if (table.block_size == 0) return kWalkDamaged;
  const std::uint64_t block_count = BlockCount(entry.size, table.block_size);
  if (entry.first_block > table.Count() || block_count > table.Count() - entry.first_block) {
    return kWalkDamaged;
  }
  std::uint64_t remaining = entry.size;
  std::uint64_t stored_needed = 0;
  for (std::uint64_t k = 0; k < block_count; ++k) {
    const std::uint64_t room = std::min<std::uint64_t>(remaining, table.block_size);
    const std::uint32_t value = table.Value(static_cast<std::uint32_t>(entry.first_block + k));
    if (value == 0 ? room != table.block_size : value * kMaxDeflateRatio < room) {
      return kWalkDamaged;
    }
    stored_needed += value == 0 ? table.block_size : value;
    remaining -= room;
  }
  return stored_needed <= stored_available ? kWalkDecoded : kWalkDamaged;
}

// Every block must produce its room exactly: the whole block size, or what remains of the
// entry for the last one. Anything else would shift later blocks or leave a silent gap.
std::int32_t Walk(DecodedOutput& output, const BlockTable& table, const ArchiveEntryRecord& entry,
                  StoredBlocks& stored_blocks) {
  Inflater inflater;
  if (!output.Begin(static_cast<std::uint32_t>(entry.size))) return kWalkNoMemory;
  const std::uint32_t block_size = table.block_size;
  std::uint32_t remaining = static_cast<std::uint32_t>(entry.size);
  std::uint64_t input_position = 0;
  std::uint32_t output_position = 0;
  std::uint32_t index = entry.first_block;
  while (remaining > 0) {
    const std::uint32_t room = std::min(remaining, block_size);
    const std::uint32_t value = table.Value(index);
    const std::uint32_t stored_count = value == 0 ? block_size : value;
    const std::uint8_t* stored = stored_blocks.Take(input_position, stored_count);
    if (stored == nullptr) return kWalkDamaged;
    std::uint8_t* destination = output.RoomFor(output_position, room);
    if (destination == nullptr) return kWalkNoMemory;

    // Writers store a block raw whenever compressing would not make it shorter, so a block as
    // long as its room is raw whatever its first bytes: a file may itself be a zlib stream.
    // CheckEntry let a full raw block (value 0) through only where it fills a whole room.
    bool no_memory = false;
    if (stored_count == room) {
      std::memcpy(destination, stored, room);
    } else if (!StartsWithZlibHeader(stored, stored_count) ||
               !inflater.InflatesExactly(destination, room, stored, stored_count, &no_memory)) {
      return no_memory ? kWalkNoMemory : kWalkDamaged;
    }
    if (!output.NeedsMoreAfter(output_position, room)) return kWalkDecoded;
    input_position += stored_count;
    output_position += room;
    remaining -= room;
    ++index;
  }
  return kWalkDecoded;
}

}  // namespace

bool PaddedBufferOutput::Begin(std::uint32_t size) {
  size_ = size;
  return buffer_.Allocate(kDecodedPadding) != nullptr;
}

std::uint8_t* PaddedBufferOutput::RoomFor(std::uint32_t offset, std::uint32_t count) {
  const std::uint64_t end = std::uint64_t{offset} + count;
  const std::uint64_t held = buffer_.length - kDecodedPadding;
  if (end > held) {
    const std::uint64_t grown = std::min<std::uint64_t>(size_, std::max(end, 2 * held));
    if (buffer_.Grow(static_cast<std::uint32_t>(grown + kDecodedPadding)) == nullptr) {
      return nullptr;
    }
  }
  return buffer_.bytes + offset;
}

std::int32_t DecodeEntryFromMemory(DecodedOutput& output, const BlockTable& table,
                                   const ArchiveEntryRecord& entry, const std::uint8_t* data,
                                   std::uint64_t data_length) {
  const std::int32_t checked = CheckEntry(table, entry, data_length);
  if (checked != kWalkDecoded) return checked;
  StoredBlocksInMemory stored_blocks(data, data_length);
  return Walk(output, table, entry, stored_blocks);
}

std::int32_t ReadEntryFromArchive(const SourceDescriptor& source, DecodedOutput& output,
                                  const BlockTable& table, const ArchiveEntryRecord& entry) {
  std::uint64_t file_length = 0;
  if (!platform::FileLength(source.file, &file_length)) return kWalkDamaged;
  const std::uint64_t stored_available =
      entry.data_offset < file_length ? file_length - entry.data_offset : 0;
  const std::int32_t checked = CheckEntry(table, entry, stored_available);
  if (checked != kWalkDecoded) return checked;
  Cbuffer block_buffer;  // one buffer serves every block of the walk
  if (block_buffer.Allocate(table.block_size) == nullptr) return kWalkNoMemory;
  StoredBlocksInFile stored_blocks(source.file, entry.data_offset, block_buffer);
  return Walk(output, table, entry, stored_blocks);
}

}  // namespace psarc
