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

QDX_API QDX_GetPluginInfo(PluginInfoRecord* info) { return ModulePlugin().GetPluginInfo(info); }

QDX_API QDX_GetSupportedExt(std::int32_t kind, std::int32_t index, char* description,
                            std::int32_t* description_length, char* pattern,
                            std::int32_t* pattern_length) {
  return ModulePlugin().GetSupportedExt(kind, index, description, description_length, pattern,
                                        pattern_length);
}

QDX_API QDX_IsSupported(const SourceDescriptor* source, std::int32_t kind,
                        std::int32_t* supported) {
  *supported = 0;
  return kind == 1 ? ModulePlugin().IsSupported(source, supported) : kQdxSuccess;
}

QDX_API QDX_GetArchiveInfo(const SourceDescriptor* source, QdxMemoryHandle* entries,
                           std::int32_t* count) {
  return ModulePlugin().GetArchiveInfo(source, entries, count);
}

QDX_API QDX_GetFile(std::int32_t reserved, const std::uint8_t* data, ArchiveEntryRecord* entry,
                    QdxMemoryHandle* contents) {
  const std::string archive = testing_support::RequestedCut();
  if (!archive.empty() && entry->stored_size > kLargeEntry) {
    testing_support::CutFile(archive, entry->data_offset + entry->stored_size / 2);
  }
  return ModulePlugin().GetFile(reserved, data, entry, contents);
}
