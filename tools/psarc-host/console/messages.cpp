/*
 * Builds the lines for standard error; control characters are escaped once, in PrintMessage, so
 * PrintFailure and EntryLabel pass archive and entry names on as they are.
 */
#include "tools/psarc-host/console/messages.h"

#include "tools/common/console/console.h"
#include "tools/common/console/display_text.h"

namespace host {

void PrintMessage(const std::string& what) {
  WriteText(Stream::kErr, kMessagePrefix + EscapeControls(what) + "\n");
}

void PrintFailure(const std::string& archive, const std::string& what) {
  PrintMessage(archive + ": " + what);
}

std::string EntryLabel(std::size_t index, const ArchiveEntryRecord& record) {
  return "entry #" + std::to_string(index) + " \"" + record.name + "\"";
}

}  // namespace host
