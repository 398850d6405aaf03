/*
 * Backs PluginModule with the Win32 loader: Open keeps the handle that Find looks names up in, and
 * addresses from Find must not be used after Close.
 */
#include <windows.h>

#include "tools/psarc-host/plugin_module.h"

bool PluginModule::Open(const std::string& path, std::string* error) {
  module_ = LoadLibraryA(path.c_str());
  if (module_ != nullptr) return true;
  *error = path + ": cannot load the plug-in module (error " + std::to_string(GetLastError()) + ")";
  return false;
}

void* PluginModule::Find(const char* name) {
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(module_), name));
}

void PluginModule::Close() {
  if (module_ != nullptr) FreeLibrary(static_cast<HMODULE>(module_));
  module_ = nullptr;
}

// Looks beside the running executable, not in the current directory: "C:\tools\host.exe" gives
// "C:\tools\psarc.dll".
std::string PluginModule::DefaultPath() {
  char executable[MAX_PATH] = {};
  const DWORD length = GetModuleFileNameA(nullptr, executable, MAX_PATH);
  std::string folder(executable, length);
  const std::size_t slash = folder.find_last_of("\\/");
  folder = slash == std::string::npos ? "." : folder.substr(0, slash);
  return folder + "\\psarc.dll";
}
