// The worker pool where only a native build sets the scene: threads the system refuses (through
// pthread_create replaced at link level, tests/support/thread_start_seams.h), and a task that
// lets an exception out.

#include "tools/psarc-host/run/worker_pool.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <mutex>
#include <ostream>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

#include "tests/support/thread_start_seams.h"
#include "tests/support/thread_steps.h"

namespace {

namespace thread_starts = testing_support::thread_starts;

struct RefusedCase {
  const char* label;
  unsigned refused_from;  // the thread start refused first
  unsigned workers;       // the calling thread and the threads started before it
};

void PrintTo(const RefusedCase& scene, std::ostream* out) { *out << scene.label; }

class WorkerPoolRefusedTest : public testing::TestWithParam<RefusedCase> {
 protected:
  void TearDown() override { thread_starts::Reset(); }
};

// A thread the system will not give is a worker fewer: the workers there are take every index.
TEST_P(WorkerPoolRefusedTest, RefusedThreadLeavesItsShareToTheOthers) {
  constexpr std::size_t kCount = 40;
  constexpr unsigned kJobs = 4;
  std::mutex mutex;
  std::vector<int> taken(kCount, 0);
  std::set<unsigned> workers;
  thread_starts::RefuseFrom(GetParam().refused_from);
  host::RunOnWorkers(kCount, kJobs, [&](std::size_t index, unsigned worker) {
    std::lock_guard<std::mutex> lock(mutex);
    ++taken[index];
    workers.insert(worker);
  });
  EXPECT_EQ(thread_starts::Started(), GetParam().workers - 1);
  EXPECT_EQ(thread_starts::Ended(), thread_starts::Started()) << "a worker was never joined";
  EXPECT_EQ(taken, std::vector<int>(kCount, 1));
  for (const unsigned worker : workers) EXPECT_LT(worker, GetParam().workers);
}

INSTANTIATE_TEST_SUITE_P(
    Starts, WorkerPoolRefusedTest,
    testing::Values(RefusedCase{"EveryThreadRefused", 1, 1},
                    RefusedCase{"SecondThreadRefused", 2, 2},
                    RefusedCase{"LastThreadRefused", 3, 3}),
    [](const testing::TestParamInfo<RefusedCase>& info) { return info.param.label; });

// The pool has nowhere to hand an exception on from another thread: the run's tasks catch their
// own (ExtractionRun::Guarded), and one that lets it out ends the process.
TEST(WorkerPoolDeathTest, TaskThatThrowsOnAnotherWorkerEndsTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        testing_support::Gate never;
        // Worker 0 holds its index, so the other worker takes the next one.
        host::RunOnWorkers(2, 2, [&](std::size_t, unsigned worker) {
          if (worker != 0) throw std::runtime_error("a task's failure");
          never.WaitOpen();
        });
      },
      "terminate called after throwing");
}

}  // namespace
