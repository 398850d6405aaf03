#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/platform.h"

// What the reference host needs of the operating system beyond the plug-in's own platform
// layer: the archive opened the way a host does, paths in the platform's form, and a
// few console details. Writing into the output folder is output_folder_system.h's.
namespace host {

// Opens `path` for reading; null when it cannot be opened.
platform::FileHandle OpenArchiveFile(const std::string& path);
void CloseArchiveFile(platform::FileHandle file);

// `relative`, a path with '/' separators and UTF-8 components, joined to `folder` in the form
// the platform opens: on Windows an absolute "\\?\" path, so that long paths work.
std::string NativePath(const std::string& folder, const std::string& relative);
// True when the file names follow Windows' rules (refused characters, device names).
bool FileNamesFollowWindowsRules();

unsigned ProcessorCount();
// Entry bytes go to stdout unchanged, with no line-end translation.
void UseBinaryStdout();

}  // namespace host
