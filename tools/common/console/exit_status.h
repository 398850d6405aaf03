#pragma once

#include <cstdint>
#include <string>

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

// Results of reading an entry that come from psarc-host itself rather than the plug-in.
enum HostResult : std::int32_t {
  kHostNoMemory = -1,        // psarc-host could not obtain memory for the stored bytes
  kHostArchiveChanged = -2,  // the file was cut short, or changed length, after it was listed
};

// The exit status that a result code (the plug-in's, or the host's own) stands for.
int StatusOfResult(std::int32_t result);
std::string DescribeResult(std::int32_t result);

}  // namespace host
