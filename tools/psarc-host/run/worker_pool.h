#pragma once

// run/: how a command's work is carried out: workers and the memory budget.

#include <cstddef>
#include <cstdint>
#include <functional>

namespace host {

// Runs `task(i, worker)` for every i below `count` on `workers` threads (the calling thread
// among them, worker 0), each taking the next index in order. Returns when all are done.
void RunOnWorkers(std::size_t count, unsigned workers,
                  const std::function<void(std::size_t, unsigned)>& task);

// The workers of `jobs` worth their threads for `entries` entries of `decoded_bytes` in all that
// are decoded and dropped: one, and one more for each `bytes_a_worker` of the average entry
// (`bytes_a_worker` 0: all of them).
unsigned WorkersForEntries(unsigned jobs, std::uint64_t decoded_bytes, std::size_t entries,
                           std::uint64_t bytes_a_worker);

}  // namespace host
