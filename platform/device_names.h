#pragma once

#include <cstddef>
#include <string_view>

// The file names Windows opens as a device in whatever folder they stand. The plug-in's listing
// and psarc-host's output both mark them, on every build, so the one list lives here.
namespace platform {

// Each in upper case; "\xC2\xB9", "\xC2\xB2", "\xC2\xB3" are the superscript digits one, two and
// three in UTF-8, which Windows takes for port numbers as it takes 0-9.
inline constexpr std::string_view kReservedDeviceStems[] = {
    "CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$",
    "COM0", "COM1", "COM2", "COM3", "COM4", "COM5", "COM6", "COM7", "COM8", "COM9",
    "COM\xC2\xB9", "COM\xC2\xB2", "COM\xC2\xB3",
    "LPT0", "LPT1", "LPT2", "LPT3", "LPT4", "LPT5", "LPT6", "LPT7", "LPT8", "LPT9",
    "LPT\xC2\xB9", "LPT\xC2\xB2", "LPT\xC2\xB3",
};

// The bytes a reserved stem begins with, so that the many names that begin otherwise are told
// apart on their first byte.
struct StemFirstBytes {
  bool begins[256];
};

constexpr StemFirstBytes MakeStemFirstBytes() {
  StemFirstBytes first{};
  for (const std::string_view reserved : kReservedDeviceStems) {
    first.begins[static_cast<unsigned char>(reserved[0])] = true;
  }
  return first;
}

inline constexpr StemFirstBytes kStemFirstBytes = MakeStemFirstBytes();

// True when `component` (one file or folder name) is a reserved stem in any ASCII letter case,
// alone or before an extension (the stem ends at the first '.'), spaces at the stem's end
// ignored: "nul", "Com1.txt", "conout$.log", "aux .tar.gz".
inline bool IsReservedDeviceName(std::string_view component) {
  if (component.empty()) return false;
  const char lead = component[0];
  const char lead_upper = lead >= 'a' && lead <= 'z' ? static_cast<char>(lead - 'a' + 'A') : lead;
  if (!kStemFirstBytes.begins[static_cast<unsigned char>(lead_upper)]) return false;
  std::size_t stem = component.find('.');
  if (stem == std::string_view::npos) stem = component.size();
  while (stem > 0 && component[stem - 1] == ' ') --stem;
  for (const std::string_view reserved : kReservedDeviceStems) {
    if (reserved.size() != stem) continue;
    std::size_t same = 0;
    while (same < stem) {
      const char c = component[same];
      const char upper = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
      if (upper != reserved[same]) break;
      ++same;
    }
    if (same == stem) return true;
  }
  return false;
}

}  // namespace platform
