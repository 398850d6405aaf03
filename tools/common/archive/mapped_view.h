#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/platform.h"

namespace host {

// A read-only view of `length` bytes of the archive from `offset`, so that stored bytes reach
// the plug-in without a copy. Empty (null bytes) when the view cannot be made. Should the file
// be cut short while the view is read, the pages it lost read as zeros instead of faulting, and
// Faulted() says so afterwards: the bytes read through the view are then not the archive's.
class MappedView {
 public:
  MappedView(platform::FileHandle file, std::uint64_t offset, std::size_t length);
  MappedView(const MappedView&) = delete;
  MappedView& operator=(const MappedView&) = delete;
  ~MappedView();

  const std::uint8_t* Bytes() const { return bytes_; }
  bool Faulted() const;

 private:
  void* base_ = nullptr;        // start of the mapping, aligned down from `offset`
  std::size_t base_length_ = 0;
  void* mapping_ = nullptr;     // the file-mapping object, where the platform has one
  int guard_ = -1;              // the view's place among the guarded ranges
  const std::uint8_t* bytes_ = nullptr;
};

}  // namespace host
