#pragma once

#include <cstddef>
#include <cstdint>

#include "contract/host_interface.h"

namespace psarc {

constexpr std::size_t kMaxNameLength = sizeof(ArchiveEntryRecord{}.name) - 1;

// Writes into `name` the form of `line` that is safe to join to a folder: no leading separators
// or drive prefix, each ".." component turned into "_", each component that Windows opens as a
// device ("NUL.txt", "com1") marked with a leading "_", at most kMaxNameLength bytes. Returns
// false, with `name` empty, when nothing of the line is left.
bool MakeSafeName(const char* line, std::size_t line_length, char* name);

// "Entry_<index>.bin": the name of an entry the names text leaves unnamed.
void WriteFallbackName(std::uint32_t index, char* name);

}  // namespace psarc
