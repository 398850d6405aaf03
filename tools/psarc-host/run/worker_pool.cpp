#include "tools/psarc-host/run/worker_pool.h"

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

}  // namespace host
