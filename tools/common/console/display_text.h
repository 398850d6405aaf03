#pragma once

#include <string>

// Entry names as people read them. Names are bytes from the archive, and a control character in
// one would move the cursor or recolour the terminal, so that an entry could hide itself or
// forge a line.
namespace host {

// `text` with every control character (C0, DEL, and C1 written in UTF-8) and every byte that is
// no UTF-8 shown escaped, as ls and tar show them: \t, \n, \r, and \xHH for the rest; characters
// that are invisible or turn the direction of the text (U+061C, U+200B-U+200F, U+2028, U+2029,
// U+202A-U+202E, U+2060-U+2064, U+2066-U+2069, U+FEFF) as \uXXXX.
std::string EscapeControls(const std::string& text);

// A name as a field of a tab-separated line: tab, newline and backslash as \t, \n and \\, so
// that each line keeps its fields and the name can be read back exactly.
std::string EscapeTsvField(const std::string& text);

}  // namespace host
