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
};

// The exit status that a plug-in's result code stands for.
int StatusOfResult(std::int32_t result);
std::string DescribeResult(std::int32_t result);

}  // namespace host
