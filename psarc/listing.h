#pragma once

#include <cstdint>

#include "plugin/block_table_registry.h"
#include "plugin/host_interface.h"
#include "plugin/plugin_base.h"

namespace psarc {

// Lists the archive behind `source`: one record per table-of-contents entry in a new movable
// block for the host, every record referring to the archive's block table, which is kept in
// `registry`. Recognition is asked of `plugin`. Result 0 with `count` 0 for a file that is not
// recognised, 10 for an archive that cannot be read, 1 when memory cannot be obtained; the
// host's handle at `entries` is written only on success.
[[nodiscard]] std::int32_t ListArchive(CPluginBase& plugin, BlockTableRegistry& registry,
                                       const SourceDescriptor* source, QdxMemoryHandle* entries,
                                       std::int32_t* count);

}  // namespace psarc
