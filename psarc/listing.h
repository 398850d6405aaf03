#pragma once

#include <cstdint>
#include <memory>

#include "contract/host_interface.h"
#include "psarc/block_table.h"

namespace psarc {

// What a listing asks of the plug-in object that runs it: recognition through the object's own
// operation, and a keeper for the archive's block table, which must outlive every record.
class ListingHost {
 public:
  static constexpr std::uint32_t kNoTable = 0;

  virtual ~ListingHost() = default;
  virtual std::int32_t IsSupported(const SourceDescriptor* source, std::int32_t* supported) = 0;
  // Takes the table and returns the reference the records carry, or kNoTable (the table given
  // back) when it cannot be kept.
  [[nodiscard]] virtual std::uint32_t KeepBlockTable(std::unique_ptr<BlockTable> table) = 0;
};

// Lists the archive behind `source`: one record per table-of-contents entry in a new movable
// block for the host, every record referring to the archive's block table, which `host` keeps.
// Result 0 with `count` 0 for a file that is not recognised, 10 for an archive that cannot be
// read, 1 when memory cannot be obtained; the host's handle at `entries` is written only on
// success.
[[nodiscard]] std::int32_t ListArchive(ListingHost& host, const SourceDescriptor* source,
                                       QdxMemoryHandle* entries, std::int32_t* count);

}  // namespace psarc
