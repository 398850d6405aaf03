// The four exports a test module passes to the real plug-in unchanged; each test module adds its
// own QDX_GetFile.

#include "contract/host_interface.h"
#include "plugin/module_plugin.h"

// The plug-in's own result code goes back to the caller, failures included.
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
  // Only kind 1 is put to the plug-in. Any other kind still succeeds, with the 0 written above as
  // its answer, so the caller reads "not supported" and not an error.
  return kind == 1 ? ModulePlugin().IsSupported(source, supported) : kQdxSuccess;
}

QDX_API QDX_GetArchiveInfo(const SourceDescriptor* source, QdxMemoryHandle* entries,
                           std::int32_t* count) {
  return ModulePlugin().GetArchiveInfo(source, entries, count);
}
