#pragma once

#include <filesystem>
#include <string>

namespace testing_support {

// `relative` ('/'-separated, UTF-8) below `folder` (UTF-8), or `folder` itself when `relative`
// is empty, in the form the system opens at any length: on Windows the absolute "\\?\" form,
// which takes no '/' and trims nothing from `relative`; elsewhere the two joined.
std::filesystem::path LongPath(const std::string& folder, const std::string& relative = "");

}  // namespace testing_support
