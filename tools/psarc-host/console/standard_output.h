#pragma once

#include <cstddef>
#include <string>

// Standard output of the commands: listings, entry bytes, the names -v prints. Every write is
// checked, and the first that fails is kept with the system's reason, so that a command ends
// with status 1 and says why rather than as if everything had gone out.
namespace host {

// Text as WriteText writes it (UTF-16 on a Windows console); false when not all of it went out.
bool WriteOutputText(const std::string& utf8);
// Bytes exactly as they are, as entry contents and JSON go out.
bool WriteOutputBytes(const void* bytes, std::size_t length);

// Sends on what is held in standard output's buffer, as a line that must be seen as it comes
// (a name -v prints) wants; false, and noted as a failure, when it does not go out.
bool SendOutput();

// Flushes standard output. When anything written since the last call did not go out, says so
// once on standard error with the system's reason and returns at least status 1; otherwise
// returns `status`. When the output's reader went away (`| head`) nothing is said: the reader
// took what it wanted, and the process is to end as EndWithoutReader ends it.
int FinishOutput(int status);

// True once a write of standard output found its reader gone.
bool OutputReaderGone();

}  // namespace host
