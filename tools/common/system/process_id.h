#pragma once

#include <cstdint>

namespace host {

// This process's id, for the names of its temporaries.
std::uint64_t ThisProcessId();

}  // namespace host
