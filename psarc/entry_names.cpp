#include "psarc/entry_names.h"

#include <cstdio>
#include <cstring>
#include <string_view>

#include "platform/device_names.h"

namespace psarc {
namespace {

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Drops what would anchor the name outside a host's folder: leading separators and drive
// prefixes such as "C:", in any mix ("C:\\x", "/C:/x").
std::size_t SkipAnchor(const char* line, std::size_t length) {
  std::size_t start = 0;
  for (;;) {
    if (start < length && IsSeparator(line[start])) {
      ++start;
    } else if (length - start >= 2 && IsAsciiLetter(line[start]) && line[start + 1] == ':') {
      start += 2;
    } else {
      return start;
    }
  }
}

}  // namespace

bool MakeSafeName(const char* line, std::size_t line_length, char* name) {
  std::size_t written = 0;
  std::size_t position = SkipAnchor(line, line_length);
  while (position < line_length && written < kMaxNameLength) {
    if (IsSeparator(line[position])) {
      name[written++] = line[position++];
      continue;
    }
    std::size_t component_end = position;
    while (component_end < line_length && !IsSeparator(line[component_end])) ++component_end;
    const std::size_t component_length = component_end - position;
    const std::size_t room = kMaxNameLength - written;
    const std::size_t kept = component_length < room ? component_length : room;
    // A cut that leaves ".." behind is as dangerous as a whole ".." component.
    if (kept == 2 && line[position] == '.' && line[position + 1] == '.') {
      name[written++] = '_';
    } else if (platform::IsReservedDeviceName(std::string_view(line + position, kept))) {
      // A leading "_" turns a device into a plain file name; the cut makes room for it.
      name[written++] = '_';
      const std::size_t after_mark = kept < room ? kept : room - 1;
      std::memcpy(name + written, line + position, after_mark);
      written += after_mark;
    } else {
      std::memcpy(name + written, line + position, kept);
      written += kept;
    }
    position = component_end;
  }
  name[written] = '\0';
  return written > 0;
}

void WriteFallbackName(std::uint32_t index, char* name) {
  std::snprintf(name, kMaxNameLength + 1, "Entry_%u.bin", static_cast<unsigned>(index));
}

}  // namespace psarc
