/*
 * Cuts an entry name into path components and, under Windows' rules, passes each through
 * ForWindows. A ".." anywhere rejects the whole name, even where it would only undo an earlier
 * folder.
 */
#include "tools/common/output/name_mapping.h"

#include <cstdint>
#include <cstring>

#include "platform/device_names.h"
#include "tools/common/console/utf8.h"

namespace host {
namespace {

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

bool IsRefusedByWindows(unsigned char c) {
  // strchr also finds the terminating zero, so a NUL byte is refused too.
  return (c >= 0x01 && c <= 0x1F) || std::strchr("<>:\"|?*", c) != nullptr;
}

std::string ForWindows(const std::string& component) {
  std::string safe;
  for (std::size_t at = 0; at < component.size();) {
    std::uint32_t code = 0;
    const std::size_t length = Utf8SequenceLength(component, at, &code);
    if (length == 0 || (length == 1 && IsRefusedByWindows(static_cast<unsigned char>(code)))) {
      safe += '_';
      ++at;
    } else {
      safe.append(component, at, length);
      at += length;
    }
  }
  // Comes before the device check, which must see the name as it will be used.
  for (std::size_t end = safe.size(); end > 0 && (safe[end - 1] == '.' || safe[end - 1] == ' ');
       --end) {
    safe[end - 1] = '_';
  }
  if (platform::IsReservedDeviceName(safe)) safe.insert(0, 1, '_');
  return safe;
}

}  // namespace

MappedName MapEntryName(const std::string& name, bool windows_rules) {
  MappedName mapped;
  std::size_t start = 0;
  // `<=` lets a trailing separator yield one last empty component: "a/" keeps "a" and sets
  // ends_at_folder.
  while (start <= name.size()) {
    std::size_t end = start;
    while (end < name.size() && !IsSeparator(name[end])) ++end;
    const std::string component = name.substr(start, end - start);
    start = end + 1;
    mapped.ends_at_folder = component.empty() || component == ".";
    if (mapped.ends_at_folder) continue;
    if (component == "..") {
      // A fresh result, so components gathered before the ".." are not returned.
      MappedName climbing;
      climbing.climbs = true;
      return climbing;
    }
    std::string safe = windows_rules ? ForWindows(component) : component;
    if (safe != component) mapped.changed = true;
    mapped.components.push_back(std::move(safe));
  }
  mapped.usable = !mapped.components.empty();
  return mapped;
}

}  // namespace host
