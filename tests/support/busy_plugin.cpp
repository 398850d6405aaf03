// A plug-in module for tests: the real plug-in, except that it answers result 1 for a large
// entry whenever another extraction runs at the same time, as a plug-in short of memory would,
// and always for an entry named "refused.bin", as one that never finds the memory.

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include "contract/host_interface.h"
#include "plugin/module_plugin.h"

namespace {

constexpr std::uint64_t kLargeEntry = 1024 * 1024;
std::atomic<int> in_flight{0};
std::atomic<unsigned> calls_started{0};

}  // namespace

QDX_API QDX_GetFile(std::int32_t reserved, const std::uint8_t* data, ArchiveEntryRecord* entry,
                    QdxMemoryHandle* contents) {
  const int others = in_flight++;
  const unsigned started = ++calls_started;
  std::int32_t result;
  if (std::strcmp(entry->name, "refused.bin") == 0) {
    result = kQdxNoMemory;
  } else if (entry->size >= kLargeEntry) {
    // Long enough for any extraction that the host lets run beside this one to begin.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    const bool overlapped = others > 0 || calls_started != started;
    result = overlapped ? kQdxNoMemory : ModulePlugin().GetFile(reserved, data, entry, contents);
  } else {
    result = ModulePlugin().GetFile(reserved, data, entry, contents);
  }
  --in_flight;
  return result;
}
