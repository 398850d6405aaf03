#pragma once

#include <windows.h>
#include <winternl.h>

#include <string>
#include <string_view>
#include <vector>

// How a file is named to Windows' own layer beneath the W functions, and how that layer names
// it back: the path form that layer takes, the name it gives an open handle, a file made by its
// name inside an open folder, and a rename or a delete through a handle of the file itself,
// which asks nothing about any name first.
namespace host {

// "\\?\C:\x" (a W function's long path) as the object manager takes it: "\??\C:\x".
std::wstring NtPath(std::wstring_view long_path);

// Renames the open `file` (opened with DELETE) to `name`: relative to the folder `root` when
// that is given, else `name` is an NT path. Refuses a taken name unless `replace`; on failure
// the system's code is in `*error`. `buffer` is the caller's, so its room can serve several
// calls.
bool RenameByHandle(HANDLE file, HANDLE root, std::wstring_view name, bool replace,
                    std::vector<unsigned char>& buffer, DWORD* error);

// The system's own name of an open file or folder ("\\??\\C:\\..." or "\\Device\\...\\..."), in
// `buffer`, the caller's; false when it gives none.
bool SystemName(HANDLE file, std::wstring& buffer);

// True when the system name `name` is that of something directly in the folder whose system
// name is `folder`.
bool NamedIn(const std::wstring& name, const std::wstring& folder);

// True when the system name `name` is that of something directly in the open `folder`, whose
// system name is `folder_name`: its parent's name is the folder's own, or differs from it in
// letter case only and the file system finds that parent to be `folder` itself. (Where the file
// system tells letter case apart, as Linux's do under Wine, a folder of the other case is
// another folder.)
bool StandsDirectlyIn(const std::wstring& name, HANDLE folder, const std::wstring& folder_name);

// True when the open `file` stands directly in the open `folder`, as StandsDirectlyIn.
bool StandsIn(HANDLE file, HANDLE folder, const std::wstring& folder_name);

// Opens or makes `name` inside the folder `root` with NtCreateFile. Without
// OBJ_CASE_INSENSITIVE, which the W functions always ask for, when `exact`: the name is looked
// up as given, which spares Wine a read of the whole folder for a name that does not exist yet.
// (Windows itself still compares without case; only the lookup's cost differs.)
NTSTATUS CreateIn(HANDLE root, const std::wstring& name, bool exact, ACCESS_MASK access,
                  ULONG share, ULONG disposition, ULONG options, HANDLE* opened,
                  ULONG_PTR* what_happened);

// Marks the open `file` to be deleted when it is closed: nothing is asked of its name.
void DeleteOnClose(HANDLE file);

}  // namespace host
