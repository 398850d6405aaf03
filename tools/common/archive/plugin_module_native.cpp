#include <dlfcn.h>
#include <unistd.h>

#include <climits>

#include "tools/common/archive/plugin_module.h"

bool PluginModule::Open(const std::string& path, std::string* error) {
  // dlopen("") hands back the program itself, not a plug-in.
  if (path.empty()) {
    *error = "cannot tell where psarc-host is, to find the plug-in beside it: give --plugin PATH";
    return false;
  }
  module_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (module_ != nullptr) return true;
  const char* reason = dlerror();
  *error = path + ": cannot load the plug-in module: " + (reason != nullptr ? reason : "unknown");
  return false;
}

void* PluginModule::Find(const char* name) { return dlsym(module_, name); }

void PluginModule::Close() {
  if (module_ != nullptr) dlclose(module_);
  module_ = nullptr;
}

std::string PluginModule::DefaultPath() {
  char executable[PATH_MAX] = {};
  const ssize_t length = readlink("/proc/self/exe", executable, sizeof executable - 1);
  std::string folder = length > 0 ? std::string(executable, static_cast<std::size_t>(length)) : "";
  const std::size_t slash = folder.rfind('/');
  // Without its own folder the program names no plug-in rather than take one from the
  // current folder, which anybody may have put there.
  if (slash == std::string::npos) return std::string();
  folder = folder.substr(0, slash);
  // Beside the program in the build tree and in an unpacked release; where it is installed,
  // in the library folder's own folder for it.
  const std::string beside = folder + "/psarc.so";
  if (access(beside.c_str(), F_OK) == 0) return beside;
  return folder + "/" + PSARC_INSTALLED_PLUGIN;
}
