#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>

#include "psarc/block_table.h"

// Keeps every block table built since the module was loaded. Hosts hold entry records for as
// long as they like and are never asked to let go, so no table leaves before unload. A record
// names its table by reference (position + 1), which is checked here rather than trusted.
class BlockTableRegistry {
 public:
  static constexpr std::uint32_t kNoTable = 0;

  BlockTableRegistry() = default;
  BlockTableRegistry(const BlockTableRegistry&) = delete;
  BlockTableRegistry& operator=(const BlockTableRegistry&) = delete;
  ~BlockTableRegistry();

  // Takes ownership and returns the table's reference, or kNoTable (table given back) when the
  // registry cannot grow.
  [[nodiscard]] std::uint32_t Append(std::unique_ptr<BlockTable> table) noexcept;
  // Null for kNoTable or any reference this registry never gave out.
  const BlockTable* Resolve(std::uint32_t reference) const;
  // Gives back every table, oldest first: its sizes, then the table itself.
  void ReleaseBlockTables();
  std::uint32_t TableCount() const;

 private:
  mutable std::mutex mutex_;  // hosts may list from several threads at once
  std::deque<std::unique_ptr<BlockTable>> tables_;
};
