#pragma once

#include <cstddef>
#include <string>

#include "contract/host_interface.h"

// What psarc-host tells on standard error: one line for each thing, in the form of every
// message, "psarc-host: what". Messages name entries and paths, whose names may hold anything;
// they end up read on a terminal, now or from a log, and show no control characters.
namespace host {

constexpr char kMessagePrefix[] = "psarc-host: ";

// "psarc-host: what".
void PrintMessage(const std::string& what);
// "psarc-host: ARCHIVE: what".
void PrintFailure(const std::string& archive, const std::string& what);
// "entry #N "name"", as messages name an entry.
std::string EntryLabel(std::size_t index, const ArchiveEntryRecord& record);

}  // namespace host
