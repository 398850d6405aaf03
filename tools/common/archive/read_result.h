#pragma once

#include <cstdint>
#include <string>

#include "tools/common/console/exit_status.h"

// What reading an entry answered: the plug-in's result codes and psarc-host's own beside them,
// in words and as the exit status each stands for, so that the commands of both programs tell a
// failure alike.
namespace host {

// Results of reading an entry that come from psarc-host itself rather than the plug-in.
enum HostResult : std::int32_t {
  kHostNoMemory = -1,        // psarc-host could not obtain memory for the stored bytes
  kHostArchiveChanged = -2,  // the file was cut short, or changed length, after it was listed
};

// The exit status that a result code (the plug-in's, or the host's own) stands for.
int StatusOfResult(std::int32_t result);
std::string DescribeResult(std::int32_t result);

}  // namespace host
