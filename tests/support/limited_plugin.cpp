// A plug-in module for tests: the real plug-in, except that it answers result 1 for any record
// of more than 1 MiB, as a plug-in in a host short of address space would. An entry larger than
// that comes through only as spans of its blocks.

#include "contract/host_interface.h"
#include "plugin/module_plugin.h"

namespace {

constexpr std::uint64_t kLargestRecord = 1 << 20;

}  // namespace

QDX_API QDX_GetFile(std::int32_t reserved, const std::uint8_t* data, ArchiveEntryRecord* entry,
                    QdxMemoryHandle* contents) {
  if (entry->size > kLargestRecord) return kQdxNoMemory;
  return ModulePlugin().GetFile(reserved, data, entry, contents);
}
