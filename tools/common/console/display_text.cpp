#include "tools/common/console/display_text.h"

#include <cstdint>
#include <cstdio>

#include "tools/common/console/utf8.h"

namespace host {
namespace {

void AppendHex(unsigned char byte, std::string* out) {
  static const char kDigits[] = "0123456789abcdef";
  *out += "\\x";
  *out += kDigits[byte >> 4];
  *out += kDigits[byte & 0x0F];
}

// Characters that show nothing or turn the text around them: zero-width spaces and joiners,
// the word joiner and the invisible operators, the zero-width no-break space, the directional
// marks (the Arabic letter mark among them), embeddings, overrides and isolates, and the line and
// paragraph separators. "bidi\u202etxt.exe" would otherwise show as "bidiexe.txt".
bool IsInvisibleOrDirectional(std::uint32_t code) {
  return code == 0x061C || (code >= 0x200B && code <= 0x200F) || code == 0x2028 ||
         code == 0x2029 || (code >= 0x202A && code <= 0x202E) ||
         (code >= 0x2060 && code <= 0x2064) || (code >= 0x2066 && code <= 0x2069) ||
         code == 0xFEFF;
}

}  // namespace

std::string EscapeControls(const std::string& text) {
  std::string shown;
  shown.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    std::uint32_t code = 0;
    const std::size_t length = Utf8SequenceLength(text, at, &code);
    const bool control = code < 0x20 || (code >= 0x7F && code <= 0x9F);
    if (length == 0 || control) {
      // A C1 control is two bytes in UTF-8; both are shown, as a byte that is no UTF-8 is.
      const std::size_t count = length == 0 ? 1 : length;
      for (std::size_t i = 0; i < count; ++i) {
        const auto byte = static_cast<unsigned char>(text[at + i]);
        if (byte == '\t') {
          shown += "\\t";
        } else if (byte == '\n') {
          shown += "\\n";
        } else if (byte == '\r') {
          shown += "\\r";
        } else {
          AppendHex(byte, &shown);
        }
      }
      at += count;
      continue;
    }
    if (IsInvisibleOrDirectional(code)) {
      char escaped[12];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(code));
      shown += escaped;
    } else {
      shown.append(text, at, length);
    }
    at += length;
  }
  return shown;
}

std::string EscapeTsvField(const std::string& text) {
  std::string field;
  field.reserve(text.size());
  for (char c : text) {
    if (c == '\t') {
      field += "\\t";
    } else if (c == '\n') {
      field += "\\n";
    } else if (c == '\\') {
      field += "\\\\";
    } else {
      field += c;
    }
  }
  return field;
}

}  // namespace host
