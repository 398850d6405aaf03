#pragma once

#include <string>

#include "tools/common/archive/archive.h"

namespace host {

// The exit status that an archive's failure to open stands for: 1 for a file that is no archive
// file or cannot be opened, 2 for one the plug-in does not take, else as the plug-in's result.
int StatusOfOpenFailure(const OpenFailure& failure);

// Tells why `archive` could not be opened, in the form of every message ("cannot open A: why",
// "A: why", "A: cannot list: why"), and returns its exit status.
int ReportOpenFailure(const std::string& archive, const OpenFailure& failure);

}  // namespace host
