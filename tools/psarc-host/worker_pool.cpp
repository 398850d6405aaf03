/*
 * Runs tasks on the caller and up to workers - 1 further threads.
 */
#include "tools/psarc-host/worker_pool.h"

#include <atomic>
#include <thread>
#include <vector>

namespace host {

void RunOnWorkers(std::size_t count, unsigned workers,
                  const std::function<void(std::size_t, unsigned)>& task) {
  std::atomic<std::size_t> next{0};
  const auto work = [&](unsigned worker) {
    // The atomic increment gives each index to one worker; with a count of 3, a draw of 3 or more
    // ends its loop.
    for (std::size_t i = next++; i < count; i = next++) task(i, worker);
  };
  std::vector<std::thread> threads;
  for (unsigned w = 1; w < workers && w < count; ++w) threads.emplace_back(work, w);
  work(0);
  for (std::thread& thread : threads) thread.join();
}

}  // namespace host
