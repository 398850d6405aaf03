/*
 * Turns an entry's name into path components that can be written under a folder. MapEntryName cuts
 * the name at either slash, drops empty and "." components, and gives up on the whole name at
 * "..". Under Windows rules each component also goes through ForWindows, which relies on the UTF-8
 * decoder and the device name check. The functions share no state.
 */
#include "tools/psarc-host/output/name_mapping.h"

#include <cstdint>
#include <cstring>

namespace host {
namespace {

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

bool IsRefusedByWindows(unsigned char c) {
  // strchr also finds the string's terminator, so a NUL byte is refused too.
  return (c >= 0x01 && c <= 0x1F) || std::strchr("<>:\"|?*", c) != nullptr;
}

}  // namespace

// `at` must lie inside `text`. Returns 0 for a malformed sequence and then leaves `code` unset.
std::size_t Utf8SequenceLength(const std::string& text, std::size_t at, std::uint32_t* code) {
  const auto lead = static_cast<unsigned char>(text[at]);
  std::size_t length = 0;
  std::uint32_t value = 0;
  std::uint32_t minimum = 0;
  if (lead < 0x80) {
    *code = lead;
    return 1;
  } else if ((lead & 0xE0) == 0xC0) {
    length = 2, value = lead & 0x1F, minimum = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, value = lead & 0x0F, minimum = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, value = lead & 0x07, minimum = 0x10000;
  } else {
    return 0;
  }
  if (text.size() - at < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(text[at + i]);
    if ((next & 0xC0) != 0x80) return 0;
    value = (value << 6) | (next & 0x3F);
  }
  // Overlong forms fail the minimum: C0 80 decodes to 0, below 0x80.
  if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
  *code = value;
  return length;
}

namespace {

bool IsDeviceName(const std::string& component) {
  std::size_t stem = component.find('.');
  // The stem ends at the first dot, less trailing spaces: "con .txt" gives "con".
  if (stem == std::string::npos) stem = component.size();
  while (stem > 0 && component[stem - 1] == ' ') --stem;
  if (stem != 3 && stem != 4) return false;
  std::string upper = component.substr(0, stem);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  if (upper == "CON" || upper == "PRN" || upper == "AUX" || upper == "NUL") return true;
  return stem == 4 && (upper.compare(0, 3, "COM") == 0 || upper.compare(0, 3, "LPT") == 0) &&
         upper[3] >= '1' && upper[3] <= '9';
}

std::string ForWindows(const std::string& component) {
  std::string safe;
  for (std::size_t at = 0; at < component.size();) {
    std::uint32_t code = 0;
    const std::size_t length = Utf8SequenceLength(component, at, &code);
    // Without the length test the cast would cut U+013A down to ':'. A malformed byte is replaced
    // alone, and decoding resumes at the next one.
    if (length == 0 || (length == 1 && IsRefusedByWindows(static_cast<unsigned char>(code)))) {
      safe += '_';
      ++at;
    } else {
      safe.append(component, at, length);
      at += length;
    }
  }
  for (std::size_t end = safe.size(); end > 0 && (safe[end - 1] == '.' || safe[end - 1] == ' ');
       --end) {
    safe[end - 1] = '_';
  }
  // Runs after the trailing replacements: "CON." is already "CON_" and stays so, while "nul.txt"
  // becomes "_nul.txt".
  if (IsDeviceName(safe)) safe.insert(0, 1, '_');
  return safe;
}

}  // namespace

MappedName MapEntryName(const std::string& name, bool windows_rules) {
  MappedName mapped;
  std::size_t start = 0;
  // `<=` gives "a/" a last, empty component, which marks it as ending at a folder.
  while (start <= name.size()) {
    std::size_t end = start;
    while (end < name.size() && !IsSeparator(name[end])) ++end;
    const std::string component = name.substr(start, end - start);
    start = end + 1;
    mapped.ends_at_folder = component.empty() || component == ".";
    if (mapped.ends_at_folder) continue;
    if (component == "..") {
      // A fresh result drops the components gathered so far: "a/../b" is not resolved to "b".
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

bool IsUtf8(const std::string& bytes) {
  for (std::size_t at = 0; at < bytes.size();) {
    std::uint32_t code = 0;
    const std::size_t length = Utf8SequenceLength(bytes, at, &code);
    if (length == 0) return false;
    at += length;
  }
  return true;
}

}  // namespace host
