#include <windows.h>

#include "tools/common/archive/plugin_module.h"
#include "tools/common/system/native_path.h"
#include "tools/common/system/system_error.h"
#include "tools/common/system/wide_text_win32.h"

bool PluginModule::Open(const std::string& path, std::string* error) {
  // The long-path form the archive and the output take; a bare name then means the file in the
  // current folder, not one found along the search path.
  module_ = LoadLibraryW(host::Wide(host::NativePath(path, "")).c_str());
  if (module_ != nullptr) return true;
  *error = path + ": cannot load the plug-in module: " + host::LastSystemReason();
  return false;
}

void* PluginModule::Find(const char* name) {
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(module_), name));
}

void PluginModule::Close() {
  if (module_ != nullptr) FreeLibrary(static_cast<HMODULE>(module_));
  module_ = nullptr;
}

std::string PluginModule::DefaultPath() {
  // The program's own path may be longer than MAX_PATH; the buffer grows until it fits.
  std::wstring executable(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length =
        GetModuleFileNameW(nullptr, executable.data(), static_cast<DWORD>(executable.size()));
    if (length < executable.size()) {
      executable.resize(length);
      break;
    }
    executable.resize(executable.size() * 2);
  }
  std::string folder = host::Utf8(executable);
  const std::size_t slash = folder.find_last_of("\\/");
  folder = slash == std::string::npos ? "." : folder.substr(0, slash);
  return folder + "\\psarc.dll";
}
