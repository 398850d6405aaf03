#pragma once

#include <string>

namespace host {

// `relative`, a path with '/' separators and UTF-8 components, joined to `folder` in the form
// the platform opens: on Windows an absolute "\\?\" path, so that long paths work.
std::string NativePath(const std::string& folder, const std::string& relative);

// True when the file names follow Windows' rules (refused characters, device names).
bool FileNamesFollowWindowsRules();

}  // namespace host
