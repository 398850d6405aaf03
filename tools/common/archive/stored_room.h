#pragma once

#include <cstdint>
#include <vector>

#include "platform/platform.h"

namespace host {

// Room for entries' stored bytes that one thread keeps from entry to entry, so that no buffer is
// obtained and faulted in for each. When the entries a thread takes lie close together in the
// file, one read takes the stored bytes of many of them: every read is a call into the system
// (under Wine a few times the cost of copying some KiB), which small entries would otherwise pay
// one by one.
class StoredRoom {
 public:
  // The most one read takes ahead of an entry's own bytes.
  static constexpr std::uint32_t kReadAheadBytes = 64 * 1024;
  // Entries close together: each ends no further than this past the end of the one before, so
  // that a read ahead serves at least kReadAheadBytes / kCloseStride of them.
  static constexpr std::uint32_t kCloseStride = 8 * 1024;

  StoredRoom() = default;
  StoredRoom(const StoredRoom&) = delete;
  StoredRoom& operator=(const StoredRoom&) = delete;
  StoredRoom(StoredRoom&&) = default;
  StoredRoom& operator=(StoredRoom&&) = default;

  // The `count` bytes (above 0) at `offset` of `file`, which was `file_length` bytes long when
  // listed (`offset` + `count` within it): from what a read before took, or read now. Null when
  // the file does not give them all, or is no longer `file_length` bytes long after the read:
  // bytes read from a file that changed length are not the listed entry's. They stay valid
  // until the next call.
  const std::uint8_t* Take(platform::FileHandle file, std::uint64_t file_length,
                           std::uint64_t offset, std::uint32_t count);

 private:
  std::vector<std::uint8_t> bytes_;
  std::uint64_t begin_ = 0;     // the file offset of bytes_[0]
  std::uint64_t held_ = 0;      // bytes from begin_ on that hold the file's bytes as read
  std::uint64_t last_end_ = 0;  // where the bytes last taken end
  bool taken_ = false;          // bytes were taken before: last_end_ says where they end
};

}  // namespace host
