#pragma once

#include <windows.h>

#include <string>
#include <string_view>
#include <vector>

// How a file is named to Windows' own layer beneath the W functions: the path form that layer
// takes, and a rename through a handle of the file itself, which asks nothing about either
// name first.
namespace host {

// "\\?\C:\x" (a W function's long path) as the object manager takes it: "\??\C:\x".
std::wstring NtPath(std::wstring_view long_path);

// Renames the open `file` (opened with DELETE) to `name`: relative to the folder `root` when
// that is given, else `name` is an NT path. Refuses a taken name unless `replace`; on failure
// the system's code is in `*error`. `buffer` keeps its room from call to call.
bool RenameByHandle(HANDLE file, HANDLE root, std::wstring_view name, bool replace,
                    std::vector<unsigned char>& buffer, DWORD* error);

}  // namespace host
