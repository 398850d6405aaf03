#pragma once

#include <string>

#include "memory/platform.h"

// What the reference host needs of the operating system beyond the plug-in's own platform
// layer: opening the archive the way a host does, and a few console details.
namespace host {

// Opens `path` for reading; null when it cannot be opened.
platform::FileHandle OpenArchiveFile(const std::string& path);
void CloseArchiveFile(platform::FileHandle file);

bool StderrIsTerminal();
// Entry bytes go to stdout unchanged, with no line-end translation.
void UseBinaryStdout();

}  // namespace host
