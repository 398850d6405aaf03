#pragma once

#include <string>

#include "tools/psarc-host/plugin_module.h"

namespace testing_support {

// A module built beside the test program: the plug-in itself, or a test double of it.
inline std::string ModuleBeside(const std::string& file_name) {
  const std::string path = PluginModule::DefaultPath();
  return path.substr(0, path.find_last_of("\\/") + 1) + file_name;
}

#if defined(_WIN32)
constexpr char kPluginModuleName[] = "psarc.dll";
#else
constexpr char kPluginModuleName[] = "psarc.so";
#endif

}  // namespace testing_support
