#include "tools/psarc-host/commands/command_guard.h"

#include <exception>
#include <new>
#include <string>

#include "tools/psarc-host/console/console.h"
#include "tools/psarc-host/console/display_text.h"
#include "tools/psarc-host/console/exit_status.h"
#include "tools/psarc-host/console/standard_output.h"

namespace host {

int RunGuarded(const std::function<int()>& command) {
  int status = kExitUsageOrIo;
  try {
    status = command();
  } catch (const std::bad_alloc&) {
    WriteText(Stream::kErr, "psarc-host: could not obtain memory\n");
    status = kExitNoMemory;
  } catch (const std::exception& error) {
    WriteText(Stream::kErr, "psarc-host: " + EscapeControls(error.what()) + "\n");
  }
  return FinishOutput(status);
}

}  // namespace host
