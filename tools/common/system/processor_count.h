#pragma once

namespace host {

// The processors this process may run on; at least 1.
unsigned ProcessorCount();

}  // namespace host
