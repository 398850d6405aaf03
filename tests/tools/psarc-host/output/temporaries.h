#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "tools/psarc-host/output/output_folder.h"

namespace testing_support {

// The names under `root` that begin as this host's temporaries do, of any run.
inline std::vector<std::string> Temporaries(const std::filesystem::path& root) {
  std::vector<std::string> found;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    const std::string name = entry.path().filename().u8string();
    if (name.rfind(host::kTemporaryPrefix, 0) == 0) found.push_back(name);
  }
  return found;
}

}  // namespace testing_support
