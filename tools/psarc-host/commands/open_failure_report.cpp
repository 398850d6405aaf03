/*
 * Maps the kind of an archive's open failure to an exit status; the reporting function prints the
 * message first, then returns that same status.
 */
#include "tools/psarc-host/commands/open_failure_report.h"

#include "tools/common/archive/read_result.h"
#include "tools/common/console/exit_status.h"
#include "tools/psarc-host/console/messages.h"

namespace host {

int StatusOfOpenFailure(const OpenFailure& failure) {
  using Kind = OpenFailure::Kind;
  switch (failure.kind) {
    case Kind::kNone:
      return kExitSuccess;
    case Kind::kNotAFile:
    case Kind::kCannotOpen:
      return kExitUsageOrIo;
    case Kind::kNotTaken:
      return kExitNotRecognised;
    // Only these two kinds take their status from the result the failure carries.
    case Kind::kRecognition:
    case Kind::kListing:
      return StatusOfResult(failure.result);
    case Kind::kShortListing:
      return kExitCannotRead;
  }
  // Reached only by a value with no case above, so that it never passes for success.
  return kExitCannotRead;
}

int ReportOpenFailure(const std::string& archive, const OpenFailure& failure) {
  using Kind = OpenFailure::Kind;
  if (failure.kind == Kind::kCannotOpen) {
    PrintMessage("cannot open " + archive + ": " + failure.reason);
  } else if (failure.kind == Kind::kListing) {
    PrintFailure(archive, "cannot list: " + failure.reason);
  } else if (failure.Failed()) {
    // The other failed kinds give their reason alone; without a failure nothing is printed.
    PrintFailure(archive, failure.reason);
  }
  return StatusOfOpenFailure(failure);
}

}  // namespace host
