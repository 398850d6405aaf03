#pragma once

#include <functional>

namespace host {

// Runs one command of psarc-host and returns its exit status. Nothing it throws leaves: a lack
// of memory in psarc-host itself is status 4 and any other failure status 1, each told on
// standard error. Then standard output is checked as it goes out (FinishOutput).
int RunGuarded(const std::function<int()>& command);

}  // namespace host
