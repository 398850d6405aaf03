// A plug-in module for tests: the real plug-in, except that while it is handed a large entry's
// stored bytes it first cuts the archive short in the middle of them, as another program
// rewriting the archive would. The archive to cut is named through RequestCut.

#include "contract/host_interface.h"
#include "plugin/module_plugin.h"
#include "tests/support/file_cutter.h"

namespace {

// Larger than any entry the host reads into a buffer rather than viewing in place.
constexpr std::uint64_t kLargeEntry = 4u << 20;

}  // namespace

QDX_API QDX_GetFile(std::int32_t reserved, const std::uint8_t* data, ArchiveEntryRecord* entry,
                    QdxMemoryHandle* contents) {
  const std::string archive = testing_support::RequestedCut();
  if (!archive.empty() && entry->stored_size > kLargeEntry) {
    testing_support::CutFile(archive, entry->data_offset + entry->stored_size / 2);
  }
  return ModulePlugin().GetFile(reserved, data, entry, contents);
}
