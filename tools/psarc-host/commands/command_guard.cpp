/*
 * Calls the command and turns what it throws into a message and a status.
 */
#include "tools/psarc-host/commands/command_guard.h"

#include <exception>
#include <new>
#include <string>

#include "tools/common/console/exit_status.h"
#include "tools/psarc-host/console/messages.h"
#include "tools/psarc-host/console/standard_output.h"

namespace host {

int RunGuarded(const std::function<int()>& command) {
  // The two later handlers leave this status as it is. bad_alloc is caught first because it is
  // itself a std::exception.
  int status = kExitUsageOrIo;
  try {
    status = command();
  } catch (const std::bad_alloc&) {
    PrintMessage("could not obtain memory");
    status = kExitNoMemory;
  } catch (const std::exception& error) {
    PrintMessage(error.what());
  } catch (...) {
    PrintMessage("an unexpected failure ended the command");
  }
  return FinishOutput(status);
}

}  // namespace host
