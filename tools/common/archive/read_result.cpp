/*
 * Maps one result code, from the plug-in or the host, to an exit status and to words for a
 * message.
 */
#include "tools/common/archive/read_result.h"

#include "contract/host_interface.h"

namespace host {

int StatusOfResult(std::int32_t result) {
  if (result == kQdxNoMemory || result == kHostNoMemory) return kExitNoMemory;
  return result == kQdxSuccess ? kExitSuccess : kExitCannotRead;
}

std::string DescribeResult(std::int32_t result) {
  if (result == kQdxNoMemory) return "the plug-in could not obtain memory (result 1)";
  if (result == kHostNoMemory) return "psarc-host could not obtain memory";
  if (result == kHostArchiveChanged) return "the archive was cut short or changed while it was read";
  if (result == kQdxBadInput) return "the plug-in cannot read it (result 10)";
  // Success has no words of its own and would end here too, so ask only about a failure.
  return "the plug-in answered result " + std::to_string(result);
}

}  // namespace host
