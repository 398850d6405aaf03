/*
 * Fills the five function pointers from a module the platform part opens, all or none: after a
 * failed load they are null and the module is closed.
 */
#include "tools/common/archive/plugin_module.h"

bool PluginModule::Load(const std::string& path, std::string* error) {
  // Loading again closes the earlier module first, so function pointers copied out of it must not
  // be called afterwards.
  Unload();
  if (!Open(path, error)) return false;
  get_plugin_info = reinterpret_cast<GetPluginInfoFunction>(Find("QDX_GetPluginInfo"));
  get_supported_ext = reinterpret_cast<GetSupportedExtFunction>(Find("QDX_GetSupportedExt"));
  is_supported = reinterpret_cast<IsSupportedFunction>(Find("QDX_IsSupported"));
  get_archive_info = reinterpret_cast<GetArchiveInfoFunction>(Find("QDX_GetArchiveInfo"));
  get_file = reinterpret_cast<GetFileFunction>(Find("QDX_GetFile"));
  if (get_plugin_info && get_supported_ext && is_supported && get_archive_info && get_file) {
    return true;
  }
  *error = path + ": the module does not export the five plug-in functions";
  Unload();
  return false;
}

PluginModule::~PluginModule() { Unload(); }

void PluginModule::Unload() {
  Close();
  get_plugin_info = nullptr;
  get_supported_ext = nullptr;
  is_supported = nullptr;
  get_archive_info = nullptr;
  get_file = nullptr;
}
