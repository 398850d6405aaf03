#pragma once

#include <cstddef>
#include <vector>

#include "contract/host_interface.h"

namespace host {

// The records of a listing, where they lie in the block the plug-in handed over: a listing of
// millions of entries is not held twice.
class RecordList {
 public:
  RecordList(const ArchiveEntryRecord* records, std::size_t count)
      : records_(records), count_(count) {}
  // Records held in a vector, as tests make them; converts without a cast.
  RecordList(const std::vector<ArchiveEntryRecord>& records)
      : records_(records.data()), count_(records.size()) {}
  std::size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }
  const ArchiveEntryRecord& operator[](std::size_t index) const { return records_[index]; }
  const ArchiveEntryRecord* begin() const { return records_; }
  const ArchiveEntryRecord* end() const { return records_ + count_; }

 private:
  const ArchiveEntryRecord* records_;
  std::size_t count_;
};

}  // namespace host
