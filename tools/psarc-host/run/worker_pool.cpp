/*
 * Spreads numbered tasks over threads that draw from one shared counter, and works out how many
 * threads a decode is worth. The caller works as worker 0 and joins the threads before returning,
 * because they use its counter and task by reference.
 */
#include "tools/psarc-host/run/worker_pool.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <thread>
#include <vector>

namespace host {

void RunOnWorkers(std::size_t count, unsigned workers,
                  const std::function<void(std::size_t, unsigned)>& task) {
  std::atomic<std::size_t> next{0};
  const auto work = [&](unsigned worker) {
    for (std::size_t i = next++; i < count; i = next++) task(i, worker);
  };
  std::vector<std::thread> threads;
  threads.reserve(workers);
  for (unsigned w = 1; w < workers && w < count; ++w) {
    // A thread the system will not give is a worker fewer; the others take its share.
    try {
      threads.emplace_back(work, w);
    } catch (const std::exception&) {
      break;
    }
  }
  work(0);
  for (std::thread& thread : threads) thread.join();
}

unsigned WorkersForEntries(unsigned jobs, std::uint64_t decoded_bytes, std::size_t entries,
                           std::uint64_t bytes_a_worker) {
  if (bytes_a_worker == 0 || entries == 0) return jobs;
  // With 8 jobs, 1000 bytes in 100 entries and 4 bytes a worker, 1000 / 100 / 4 gives 2, so 3
  // workers.
  const std::uint64_t more = decoded_bytes / entries / bytes_a_worker;
  return static_cast<unsigned>(std::min<std::uint64_t>(jobs, 1 + more));
}

}  // namespace host
