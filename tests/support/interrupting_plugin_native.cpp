// A plug-in module for tests: the real plug-in, except that while it decodes the second record
// of an entry named "stop.bin" (its second run) the process gets SIGINT, as from Ctrl-C.

#include <signal.h>

#include <atomic>
#include <cstring>

#include "contract/host_interface.h"
#include "plugin/module_plugin.h"

namespace {

std::atomic<unsigned> stop_calls{0};

}  // namespace

QDX_API QDX_GetFile(std::int32_t reserved, const std::uint8_t* data, ArchiveEntryRecord* entry,
                    QdxMemoryHandle* contents) {
  if (std::strcmp(entry->name, "stop.bin") == 0 && ++stop_calls == 2) raise(SIGINT);
  return ModulePlugin().GetFile(reserved, data, entry, contents);
}
