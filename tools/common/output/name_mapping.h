#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Entry names are bytes as the archive holds them; these turn them into relative paths that the
// file system can take.
namespace host {

struct MappedName {
  std::vector<std::string> components;  // the relative path, one folder or file name each
  bool usable = false;   // false: nothing is left, or a ".." would leave the output folder
  bool changed = false;  // a character or component had to change for the file system
  bool climbs = false;   // a ".." component: the name would leave the output folder
  bool ends_at_folder = false;  // the last component is empty or ".": no file name is given
};

// Splits `name` at '/' and '\' and drops empty and "." components. With Windows' rules it also
// replaces what Windows refuses in a file name (0x01-0x1F, < > : " | ? *, bytes that are no
// UTF-8, a component's trailing dots and spaces) with '_' and puts '_' before a name Windows
// opens as a device ("CON", "nul.txt", "COM0", "CONOUT$": platform::IsReservedDeviceName).
MappedName MapEntryName(const std::string& name, bool windows_rules);

}  // namespace host
