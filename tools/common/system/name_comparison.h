#pragma once

// How the names a user types (patterns, cat's ENTRY) meet the listed names: as the platform's
// file system compares its own names, so that what selects a file is what would name it.
namespace host {

// True where '\' separates folders as well as '/' (Windows).
bool BackslashSeparatesFolders();

// Whether two characters (Unicode code points) are the same to the file system: exactly equal
// natively; on Windows also when the system's ordinal comparison without letter case says so.
bool SameCharacter(char32_t a, char32_t b);

}  // namespace host
