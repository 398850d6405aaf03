#pragma once

namespace host {

enum ExitStatus : int {
  kExitSuccess = 0,
  kExitUsageOrIo = 1,
  kExitNotRecognised = 2,
  kExitCannotRead = 3,
  kExitNoMemory = 4,
  kExitInterrupted = 130,  // stopped by Ctrl-C or a termination signal, as shells report it
  // Standard output's reader went away (`| head`): natively the process ends by SIGPIPE, which
  // shells report so; on Windows it exits with this status.
  kExitReaderGone = 141,
};

}  // namespace host
