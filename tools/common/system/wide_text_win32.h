#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// UTF-8, the host's one text form inside, to and from the UTF-16 of Windows' W functions.
namespace host {

std::wstring Wide(const std::string& utf8);
std::string Utf8(const std::wstring& wide);
std::string Utf8(const wchar_t* wide, std::size_t length);

// `name` as UTF-16 in `buffer`, the caller's, so its room can serve several calls.
const std::wstring& WideName(std::string_view name, std::wstring& buffer);

}  // namespace host
