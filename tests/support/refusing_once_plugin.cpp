// A plug-in module for tests: the real plug-in, except that it answers result 1 the first time
// it is handed each record (told apart by where its stored bytes begin and how many it decodes),
// as a plug-in whose memory another entry held at that moment would. A host that tries a record
// once more after such an answer gets its bytes; one that does not fails it.

#include <cstdint>
#include <mutex>
#include <set>
#include <utility>

#include "contract/host_interface.h"
#include "plugin/module_plugin.h"

namespace {

std::mutex seen_mutex;
std::set<std::pair<std::uint64_t, std::uint64_t>> seen;  // under seen_mutex

}  // namespace

QDX_API QDX_GetFile(std::int32_t reserved, const std::uint8_t* data, ArchiveEntryRecord* entry,
                    QdxMemoryHandle* contents) {
  {
    std::lock_guard<std::mutex> lock(seen_mutex);
    if (seen.insert({entry->data_offset, entry->size}).second) return kQdxNoMemory;
  }
  return ModulePlugin().GetFile(reserved, data, entry, contents);
}
