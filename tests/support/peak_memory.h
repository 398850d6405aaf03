#pragma once

#include <cstdint>

namespace testing_support {

// The memory this process holds now and the most it has held at once, in bytes: natively its
// resident bytes and their high-water mark (VmRSS, VmHWM), on Windows its working set and peak
// working set, which Wine takes from those same two. Not committed bytes, whose peak Wine
// reports as the bytes committed when asked.
std::uint64_t MemoryInUse();
std::uint64_t PeakMemory();

}  // namespace testing_support
