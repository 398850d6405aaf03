#pragma once

// run/: how a command's work is carried out: workers and the memory budget.

#include <cstddef>
#include <functional>

namespace host {

// Runs `task(i, worker)` for every i below `count` on `workers` threads (the calling thread
// among them, worker 0), each taking the next index in order. Returns when all are done.
void RunOnWorkers(std::size_t count, unsigned workers,
                  const std::function<void(std::size_t, unsigned)>& task);

}  // namespace host
