#pragma once

#include <cstdint>

namespace host {

// The average decoded bytes an entry must hold for each worker beyond the first to repay its
// thread, when entries are decoded and dropped; 0 where nothing makes workers queue. On Windows
// every entry's contents block comes from the one process heap and goes back to it, six calls
// under one lock, which many workers on small entries spend their time waiting for.
std::uint64_t EntryBytesForEachWorker();

}  // namespace host
