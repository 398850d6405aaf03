#pragma once

#include <string>

#include "platform/platform.h"

// system/: what the tools need of the operating system beyond the plug-in's own platform
// layer, one concern per header, each with a native and a Windows half in system_*.cpp.
namespace host {

// Opens the archive at `path` for reading, as a host does; null when it cannot be opened.
platform::FileHandle OpenArchiveFile(const std::string& path);
void CloseArchiveFile(platform::FileHandle file);

}  // namespace host
