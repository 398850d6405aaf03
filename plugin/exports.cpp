// The five functions a host looks up. Each forwards to the module's one plug-in object; no
// exception may cross into the host, so every one ends here as result 1.

#include "contract/host_interface.h"
#include "plugin/module_plugin.h"

QDX_API QDX_GetPluginInfo(PluginInfoRecord* info) {
  try {
    return ModulePlugin().GetPluginInfo(info);
  } catch (...) {
    return kQdxNoMemory;
  }
}

QDX_API QDX_GetSupportedExt(std::int32_t kind, std::int32_t index, char* description,
                            std::int32_t* description_length, char* pattern,
                            std::int32_t* pattern_length) {
  try {
    return ModulePlugin().GetSupportedExt(kind, index, description, description_length, pattern,
                                          pattern_length);
  } catch (...) {
    return kQdxNoMemory;
  }
}

QDX_API QDX_IsSupported(const SourceDescriptor* source, std::int32_t kind,
                        std::int32_t* supported) {
  try {
    *supported = 0;
    // Only kind 1, archives, is served.
    if (kind != 1) return kQdxSuccess;
    return ModulePlugin().IsSupported(source, supported);
  } catch (...) {
    return kQdxNoMemory;
  }
}

QDX_API QDX_GetArchiveInfo(const SourceDescriptor* source, QdxMemoryHandle* entries,
                           std::int32_t* count) {
  try {
    return ModulePlugin().GetArchiveInfo(source, entries, count);
  } catch (...) {
    return kQdxNoMemory;
  }
}

QDX_API QDX_GetFile(std::int32_t reserved, const std::uint8_t* data, ArchiveEntryRecord* entry,
                    QdxMemoryHandle* contents) {
  try {
    return ModulePlugin().GetFile(reserved, data, entry, contents);
  } catch (...) {
    return kQdxNoMemory;
  }
}
