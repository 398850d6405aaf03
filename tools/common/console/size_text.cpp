/*
 * Turns byte counts into short text for listings.
 */
#include "tools/common/console/size_text.h"

#include <cstdio>

namespace host {

std::string HumanSize(std::uint64_t bytes) {
  if (bytes < 1024) return std::to_string(bytes);
  static const char kUnits[] = "KMGTPE";
  double value = static_cast<double>(bytes) / 1024;
  std::size_t unit = 0;
  // Carried on while the value would print as 1024 or more in its unit.
  while (value >= 1023.5 && unit + 1 < sizeof kUnits - 1) {
    value /= 1024;
    ++unit;
  }
  char text[32];
  // From 9.95 one decimal would round to "10.0", so whole numbers start there.
  std::snprintf(text, sizeof text, value < 9.95 ? "%.1f%c" : "%.0f%c", value, kUnits[unit]);
  return text;
}

std::string PercentText(std::uint64_t part, std::uint64_t whole) {
  if (whole == 0) return std::string();
  char text[32];
  std::snprintf(text, sizeof text, "%.1f %%",
                100.0 * static_cast<double>(part) / static_cast<double>(whole));
  return text;
}

}  // namespace host
