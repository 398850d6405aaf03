#pragma once

#include <cstdint>

// The process's own memory, for the peak of one extraction: natively resident bytes (whose
// high-water mark can be reset), on Windows committed private bytes.
namespace bench {

std::uint64_t MemoryInUse();
// Starts the peak afresh from what is in use now, where the platform can.
void ResetPeakMemory();
std::uint64_t PeakMemory();

}  // namespace bench
