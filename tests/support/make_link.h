#pragma once

#include <filesystem>
#include <system_error>

namespace testing_support {

// A link at `link` to `target`; false (the caller skips its scene) where links cannot be made,
// as for a Windows user without the right to make them.
inline bool MakeLink(const std::filesystem::path& target, const std::filesystem::path& link,
                     bool folder) {
  std::error_code error;
  if (folder) {
    std::filesystem::create_directory_symlink(target, link, error);
  } else {
    std::filesystem::create_symlink(target, link, error);
  }
  return !error;
}

}  // namespace testing_support
