#include "tools/common/archive/stored_room.h"

#include <algorithm>

namespace host {

const std::uint8_t* StoredRoom::Take(platform::FileHandle file, std::uint64_t file_length,
                                     std::uint64_t offset, std::uint32_t count) {
  if (offset >= begin_ && offset - begin_ <= held_ && count <= held_ - (offset - begin_)) {
    last_end_ = offset + count;
    return bytes_.data() + (offset - begin_);
  }
  // Only entries that follow each other closely in the file's order repay a read ahead; others
  // are read alone, so that a run that skips about reads no more than it takes.
  const bool close = taken_ && offset >= last_end_ && count <= kCloseStride &&
                     offset - last_end_ <= kCloseStride - count;
  std::uint64_t wanted = count;
  if (close && offset < file_length) {
    wanted = std::max<std::uint64_t>(count, std::min<std::uint64_t>(kReadAheadBytes + count,
                                                                    file_length - offset));
  }
  if (bytes_.size() < wanted) bytes_.resize(static_cast<std::size_t>(wanted));
  taken_ = true;
  last_end_ = offset + count;
  begin_ = offset;
  held_ = platform::ReadAt(file, offset, bytes_.data(), static_cast<std::uint32_t>(wanted));
  // The length is asked once a read, after it, rather than once an entry: the bytes of every
  // entry the read took are then known to come from the file as listed.
  std::uint64_t length_now = 0;
  if (held_ < count || !platform::FileLength(file, &length_now) || length_now != file_length) {
    held_ = 0;
    return nullptr;
  }
  return bytes_.data();
}

}  // namespace host
