/*
 * Stores block tables under one mutex and finds them again by a 1-based reference. Slots are never
 * erased, so a reference keeps naming the same position even after its table is gone.
 */
#include "plugin/block_table_registry.h"

#include <limits>

BlockTableRegistry::~BlockTableRegistry() { ReleaseBlockTables(); }

std::uint32_t BlockTableRegistry::Append(std::unique_ptr<BlockTable> table) noexcept {
  try {
    std::lock_guard<std::mutex> guard(mutex_);
    if (tables_.size() >= std::numeric_limits<std::uint32_t>::max()) return kNoTable;
    tables_.push_back(std::move(table));
    // Taken after the push, the size is position + 1: the first table gets 1, leaving 0 for
    // kNoTable.
    return static_cast<std::uint32_t>(tables_.size());
  } catch (...) {
    return kNoTable;
  }
}

const BlockTable* BlockTableRegistry::Resolve(std::uint32_t reference) const {
  // Readers take the lock too: a deque's index can move while another listing appends.
  std::lock_guard<std::mutex> guard(mutex_);
  if (reference == kNoTable || reference > tables_.size()) return nullptr;
  return tables_[reference - 1].get();
}

void BlockTableRegistry::ReleaseBlockTables() {
  std::lock_guard<std::mutex> guard(mutex_);
  for (std::unique_ptr<BlockTable>& table : tables_) {
    // A slot emptied by an earlier call stays null, which makes repeated calls harmless.
    if (table == nullptr) continue;
    table->sizes.Release();
    table.reset();
  }
}

std::uint32_t BlockTableRegistry::TableCount() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return static_cast<std::uint32_t>(tables_.size());
}
