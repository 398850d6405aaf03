#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Names are bytes; these read them as UTF-8 where one is shown, matched or mapped.
namespace host {

// Length of the well-formed UTF-8 sequence at `at` (below text.size()), with its code point in
// `code`; 0 when the bytes there are no UTF-8.
std::size_t Utf8SequenceLength(const std::string& text, std::size_t at, std::uint32_t* code);

// True when `bytes` are well-formed UTF-8.
bool IsUtf8(const std::string& bytes);

}  // namespace host
