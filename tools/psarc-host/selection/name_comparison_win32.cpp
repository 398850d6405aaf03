#include <windows.h>

#include "tools/psarc-host/selection/name_comparison.h"

namespace host {
namespace {

// One code point as UTF-16; returns the number of units (1 or 2).
int ToUtf16(char32_t c, wchar_t units[2]) {
  if (c < 0x10000) {
    units[0] = static_cast<wchar_t>(c);
    return 1;
  }
  c -= 0x10000;
  units[0] = static_cast<wchar_t>(0xD800 + (c >> 10));
  units[1] = static_cast<wchar_t>(0xDC00 + (c & 0x3FF));
  return 2;
}

}  // namespace

bool BackslashSeparatesFolders() { return true; }

bool SameCharacter(char32_t a, char32_t b) {
  if (a == b) return true;
  // Stand-ins for bytes that are no UTF-8 (lone surrogates) are equal only to themselves.
  if ((a >= 0xD800 && a <= 0xDFFF) || (b >= 0xD800 && b <= 0xDFFF)) return false;
  wchar_t left[2];
  wchar_t right[2];
  const int left_length = ToUtf16(a, left);
  const int right_length = ToUtf16(b, right);
  // The comparison NTFS makes of names: each unit upper-cased by the system's own table.
  return CompareStringOrdinal(left, left_length, right, right_length, TRUE) == CSTR_EQUAL;
}

}  // namespace host
