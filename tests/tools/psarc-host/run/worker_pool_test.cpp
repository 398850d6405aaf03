// The worker pool through its own calls: every index handed out once, on one job and on many,
// each worker taking the next index in order, the jobs all at work at once, and a stop that the
// tasks see leaving the rest undone while every index is still handed out.

#include "tools/psarc-host/run/worker_pool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <ostream>
#include <set>
#include <thread>
#include <vector>

#include "tests/support/thread_steps.h"
#include "tools/common/run/stop_request.h"

namespace {

// Which worker, on which thread, took which index.
class Takings {
 public:
  explicit Takings(std::size_t count) : workers_of_(count) {}

  void Take(std::size_t index, unsigned worker) {
    std::lock_guard<std::mutex> lock(mutex_);
    workers_of_[index].push_back(worker);
    indices_of_[worker].push_back(index);
    threads_of_[worker].insert(std::this_thread::get_id());
  }

  // Every index taken once; each worker below `workers`, on a thread of its own (worker 0 on the
  // calling thread), taking its indices in increasing order.
  void ExpectEachTakenOnce(unsigned workers) const {
    for (std::size_t i = 0; i < workers_of_.size(); ++i) {
      EXPECT_EQ(workers_of_[i].size(), 1u) << "index " << i;
    }
    std::set<std::thread::id> threads;
    for (const auto& [worker, indices] : indices_of_) {
      EXPECT_LT(worker, workers);
      EXPECT_TRUE(std::is_sorted(indices.begin(), indices.end())) << "worker " << worker;
      const std::set<std::thread::id>& own = threads_of_.at(worker);
      EXPECT_EQ(own.size(), 1u) << "worker " << worker;
      if (worker == 0) {
        EXPECT_EQ(*own.begin(), std::this_thread::get_id()) << "worker 0 is the caller";
      }
      threads.insert(own.begin(), own.end());
    }
    EXPECT_EQ(threads.size(), indices_of_.size()) << "two workers shared a thread";
  }

  std::size_t Calls() const {
    std::size_t calls = 0;
    for (const auto& [worker, indices] : indices_of_) calls += indices.size();
    return calls;
  }
  std::size_t Workers() const { return indices_of_.size(); }

 private:
  mutable std::mutex mutex_;
  std::vector<std::vector<unsigned>> workers_of_;
  std::map<unsigned, std::vector<std::size_t>> indices_of_;
  std::map<unsigned, std::set<std::thread::id>> threads_of_;
};

struct PoolCase {
  const char* label;
  std::size_t count;
  unsigned workers;
};

void PrintTo(const PoolCase& scene, std::ostream* out) { *out << scene.label; }

class WorkerPoolTest : public testing::TestWithParam<PoolCase> {};

TEST_P(WorkerPoolTest, EveryIndexIsTakenOnceByOneOfTheWorkers) {
  const PoolCase& scene = GetParam();
  Takings takings(scene.count);
  host::RunOnWorkers(scene.count, scene.workers,
                     [&](std::size_t index, unsigned worker) { takings.Take(index, worker); });
  EXPECT_EQ(takings.Calls(), scene.count);
  // No more workers than indices: the pool starts none that would find nothing to take.
  takings.ExpectEachTakenOnce(static_cast<unsigned>(
      std::max<std::size_t>(1, std::min<std::size_t>(scene.workers, scene.count))));
}

INSTANTIATE_TEST_SUITE_P(
    Jobs, WorkerPoolTest,
    testing::Values(PoolCase{"OneJob", 50, 1}, PoolCase{"ManyJobs", 200, 4},
                    PoolCase{"MoreJobsThanIndices", 3, 8}, PoolCase{"OneIndexOnManyJobs", 1, 4},
                    PoolCase{"NoIndices", 0, 4}),
    [](const testing::TestParamInfo<PoolCase>& info) { return info.param.label; });

// Each task holds its worker until every job holds one: only workers that run at once get
// there, since a worker takes its next index only once its task is done.
TEST(WorkerPoolTest, EveryJobIsAtWorkAtOnce) {
  constexpr unsigned kJobs = 4;
  Takings takings(kJobs);
  std::mutex mutex;
  std::condition_variable changed;
  unsigned at_work = 0;
  host::RunOnWorkers(kJobs, kJobs, [&](std::size_t index, unsigned worker) {
    std::unique_lock<std::mutex> lock(mutex);
    ++at_work;
    changed.notify_all();
    changed.wait(lock, [&] { return at_work == kJobs; });
    lock.unlock();
    takings.Take(index, worker);
  });
  EXPECT_EQ(takings.Workers(), kJobs);
  takings.ExpectEachTakenOnce(kJobs);
}

struct StopCase {
  const char* label;
  std::size_t count;
  unsigned workers;
  std::size_t stopping;  // the index whose task asks for the stop
};

void PrintTo(const StopCase& scene, std::ostream* out) { *out << scene.label; }

class WorkerPoolStopTest : public testing::TestWithParam<StopCase> {};

// As the run's entries do, a task that finds a stop asked returns at once; the pool still hands
// out every index and returns once the tasks have.
TEST_P(WorkerPoolStopTest, StopTheTasksSeeLeavesTheRestUndoneAndEveryIndexHandedOutOnce) {
  const StopCase& scene = GetParam();
  const host::StopRequest stop;  // nothing asked yet
  testing_support::Gate asked;
  Takings takings(scene.count);
  std::mutex mutex;
  std::vector<int> done(scene.count, 0);
  host::RunOnWorkers(scene.count, scene.workers, [&](std::size_t index, unsigned worker) {
    // An index after the stopping one looks for the stop only once it is asked, whichever
    // worker took it first.
    if (index > scene.stopping) asked.WaitOpen();
    takings.Take(index, worker);
    if (host::StopRequest::Flag()) return;
    {
      std::lock_guard<std::mutex> lock(mutex);
      ++done[index];
    }
    if (index == scene.stopping) {
      host::StopRequest::AskFromWithin();
      asked.Open();
    }
  });
  EXPECT_EQ(takings.Calls(), scene.count);
  takings.ExpectEachTakenOnce(scene.workers);
  EXPECT_EQ(done[scene.stopping], 1);
  for (std::size_t i = scene.stopping + 1; i < scene.count; ++i) EXPECT_EQ(done[i], 0) << i;
  // One job takes the indices in order: those before the stop were all done.
  if (scene.workers == 1) {
    for (std::size_t i = 0; i < scene.stopping; ++i) EXPECT_EQ(done[i], 1) << i;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Stops, WorkerPoolStopTest,
    testing::Values(StopCase{"OneJob", 20, 1, 5}, StopCase{"ManyJobs", 200, 4, 50},
                    StopCase{"AtTheFirstIndex", 20, 4, 0}, StopCase{"AtTheLastIndex", 20, 4, 19}),
    [](const testing::TestParamInfo<StopCase>& info) { return info.param.label; });

// How many of the jobs small entries are worth: one, and one more for each share of the average
// entry, never more than the jobs; every job where the platform gives no share.
struct WorkersCase {
  const char* label;
  unsigned jobs;
  std::uint64_t decoded_bytes;
  std::size_t entries;
  std::uint64_t bytes_a_worker;
  unsigned workers;
};

class WorkersForEntriesTest : public testing::TestWithParam<WorkersCase> {};

TEST_P(WorkersForEntriesTest, AverageEntryGivesTheWorkers) {
  const WorkersCase& scene = GetParam();
  EXPECT_EQ(host::WorkersForEntries(scene.jobs, scene.decoded_bytes, scene.entries,
                                    scene.bytes_a_worker),
            scene.workers);
}

constexpr std::uint64_t kShare = 32 * 1024;

INSTANTIATE_TEST_SUITE_P(
    Entries, WorkersForEntriesTest,
    testing::Values(
        WorkersCase{"TinyEntriesTakeOne", 15, 16 * 1000000ull, 1000000, kShare, 1},
        WorkersCase{"JustUnderAShareTakeOne", 15, (kShare - 1) * 100, 100, kShare, 1},
        WorkersCase{"AShareTakesTwo", 15, kShare * 100, 100, kShare, 2},
        WorkersCase{"ThreeAndAHalfSharesTakeFour", 15, kShare * 7 * 50, 100, kShare, 4},
        WorkersCase{"LargeEntriesTakeEveryJob", 15, (std::uint64_t{1} << 30) * 3, 3, kShare, 15},
        WorkersCase{"NoEntriesTakeTheJobs", 8, 0, 0, kShare, 8},
        WorkersCase{"EmptyEntriesTakeOne", 8, 0, 10, kShare, 1},
        WorkersCase{"NoShareTakesEveryJob", 15, 16 * 1000000ull, 1000000, 0, 15},
        WorkersCase{"OneJobStaysOne", 1, (std::uint64_t{1} << 30), 1, kShare, 1}),
    [](const testing::TestParamInfo<WorkersCase>& info) { return info.param.label; });

}  // namespace
