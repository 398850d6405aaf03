/*
 * Decodes UTF-8 strictly, one sequence at a time; IsUtf8 walks a whole string with the same
 * decoder, so an empty string passes.
 */
#include "tools/common/console/utf8.h"

namespace host {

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
  // `at` must be below the size, or the subtraction wraps. A sequence cut off by the end is
  // refused.
  if (text.size() - at < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(text[at + i]);
    if ((next & 0xC0) != 0x80) return 0;
    value = (value << 6) | (next & 0x3F);
  }
  // Refuses surrogates and overlong forms: C0 AF decodes to 0x2F, below the two-byte minimum of
  // 0x80. `code` stays unwritten on failure.
  if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
  *code = value;
  return length;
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
