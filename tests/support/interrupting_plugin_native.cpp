// A plug-in module for tests: the real plug-in, except that while it decodes the second record
// of an entry whose name begins with "stop" (its second span) the process gets SIGINT, as from
// Ctrl-C. Each such name is counted on its own, so that every test of one program may use one.

#include <signal.h>

#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include "contract/host_interface.h"
#include "plugin/module_plugin.h"

namespace {

std::mutex calls_mutex;
std::map<std::string, unsigned> stop_calls;  // by entry name

bool IsSecondStopCall(const char* name) {
  if (std::strncmp(name, "stop", 4) != 0) return false;
  std::lock_guard<std::mutex> lock(calls_mutex);
  return ++stop_calls[name] == 2;
}

}  // namespace

QDX_API QDX_GetFile(std::int32_t reserved, const std::uint8_t* data, ArchiveEntryRecord* entry,
                    QdxMemoryHandle* contents) {
  if (IsSecondStopCall(entry->name)) raise(SIGINT);
  return ModulePlugin().GetFile(reserved, data, entry, contents);
}
