// The background writer through its own calls: each lane's tasks in the order they were posted,
// on a thread of the lane's own; lanes that never wait on one another; a full lane's poster
// going on once half of it has run; Wait and the writer's end both letting every posted task run
// first.

#include "tools/psarc-host/output/background_writer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <map>
#include <mutex>
#include <ostream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/thread_steps.h"

namespace {

struct OrderCase {
  const char* label;
  unsigned lanes;
  std::vector<unsigned> posts;  // the lane number of each task, in the order posted
};

void PrintTo(const OrderCase& scene, std::ostream* out) { *out << scene.label; }

class BackgroundWriterOrderTest : public testing::TestWithParam<OrderCase> {};

TEST_P(BackgroundWriterOrderTest, LaneRunsItsTasksInTheOrderPostedOnAThreadOfItsOwn) {
  const OrderCase& scene = GetParam();
  std::mutex mutex;
  std::map<unsigned, std::vector<std::size_t>> ran;  // by lane, the tasks in the order they ran
  std::map<unsigned, std::set<std::thread::id>> threads;
  host::BackgroundWriter writer(scene.lanes);
  for (std::size_t task = 0; task < scene.posts.size(); ++task) {
    // A lane number past the lanes is served by the lane it comes to, counted round.
    const unsigned lane = scene.posts[task] % scene.lanes;
    writer.Post(scene.posts[task], [&, task, lane] {
      std::lock_guard<std::mutex> lock(mutex);
      ran[lane].push_back(task);
      threads[lane].insert(std::this_thread::get_id());
    });
  }
  writer.Wait();

  std::lock_guard<std::mutex> lock(mutex);
  std::map<unsigned, std::vector<std::size_t>> posted;
  for (std::size_t task = 0; task < scene.posts.size(); ++task) {
    posted[scene.posts[task] % scene.lanes].push_back(task);
  }
  EXPECT_EQ(ran, posted);
  std::set<std::thread::id> all;
  for (const auto& [lane, ids] : threads) {
    EXPECT_EQ(ids.size(), 1u) << "lane " << lane;
    EXPECT_EQ(ids.count(std::this_thread::get_id()), 0u) << "lane " << lane << " ran on the poster";
    all.insert(ids.begin(), ids.end());
  }
  EXPECT_EQ(all.size(), threads.size()) << "two lanes shared a thread";
}

INSTANTIATE_TEST_SUITE_P(
    Posts, BackgroundWriterOrderTest,
    testing::Values(OrderCase{"OneLane", 1, {0, 0, 0, 0, 0, 0}},
                    OrderCase{"LanesTakingTurns", 3, {0, 1, 2, 0, 1, 2, 2, 1, 0}},
                    OrderCase{"OneLaneBusyTheOthersNot", 3, {1, 1, 1, 1, 1}},
                    OrderCase{"LaneNumbersPastTheLanes", 3, {1, 4, 7, 1, 4, 2, 5}}),
    [](const testing::TestParamInfo<OrderCase>& info) { return info.param.label; });

// A task of lane 0 that waits for one of lane 1 posted after it: were a lane to wait for
// another's tasks, neither would ever run.
TEST(BackgroundWriterTest, LaneNeverWaitsForAnotherLanesTasks) {
  testing_support::EventLog log;
  testing_support::Gate second_ran;
  host::BackgroundWriter writer(2);
  writer.Post(0, [&] {
    second_ran.WaitOpen();
    log.Add("first went on");
  });
  writer.Post(1, [&] {
    log.Add("second ran");
    second_ran.Open();
  });
  writer.Wait();
  EXPECT_EQ(log.Events(), (std::vector<std::string>{"second ran", "first went on"}));
}

// The lane's list is empty while its one task is under way: Wait must wait for that task too.
TEST(BackgroundWriterTest, WaitReturnsOnlyOnceTheTaskUnderWayIsDone) {
  testing_support::Gate started;
  testing_support::Gate may_finish;
  std::atomic<bool> done{false};
  host::BackgroundWriter writer(1);
  writer.Post(0, [&] {
    started.Open();
    may_finish.WaitOpen();
    done = true;
  });
  started.WaitOpen();
  std::thread opener([&] { may_finish.Open(); });
  writer.Wait();
  EXPECT_TRUE(done);
  opener.join();
}

// A poster that finds its lane full goes on once half of the lane has run, not after each task:
// every wake-up costs a call into the system, which small files would otherwise pay one by one.
// The tasks before that half take a while, so that a poster let go too early is seen by them;
// the task at the half waits for the poster, so that one let go too late is seen there. The
// first task holds the lane until the poster has had ample time to find it full.
TEST(BackgroundWriterTest, PosterOfAFullLaneGoesOnOnceHalfOfItHasRun) {
  constexpr std::size_t kFull = host::BackgroundWriter::kMostWaiting;
  constexpr std::size_t kHalf = kFull - host::BackgroundWriter::kRefillAt;
  std::atomic<bool> about_to_post{false};
  std::atomic<bool> poster_went_on{false};
  std::vector<int> saw_poster_gone(kFull + 1, -1);  // by queued task, from 1
  testing_support::Gate first_under_way;
  testing_support::Gate lane_full;
  host::BackgroundWriter writer(1);
  writer.Post(0, [&] {
    first_under_way.Open();
    lane_full.WaitOpen();
  });
  first_under_way.WaitOpen();
  for (std::size_t task = 1; task <= kFull; ++task) {
    writer.Post(0, [&, task] {
      if (task < kHalf) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      while (task == kHalf && !poster_went_on && std::chrono::steady_clock::now() < give_up) {
        std::this_thread::yield();
      }
      saw_poster_gone[task] = poster_went_on ? 1 : 0;
    });
  }
  std::thread opener([&] {
    while (!about_to_post) std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    lane_full.Open();
  });
  about_to_post = true;
  writer.Post(0, [] {});
  poster_went_on = true;
  writer.Wait();
  opener.join();
  for (std::size_t task = 1; task < kHalf; ++task) {
    EXPECT_EQ(saw_poster_gone[task], 0) << "task " << task << " of a full lane";
  }
  EXPECT_EQ(saw_poster_gone[kHalf], 1) << "the poster was kept past half of its lane";
}

// Tasks still queued behind a busy one when the writer goes all run before it is gone.
TEST(BackgroundWriterTest, WriterThatGoesWithoutWaitRunsEveryPostedTaskFirst) {
  constexpr int kQueued = 20;
  std::atomic<int> ran{0};
  testing_support::Gate started;
  testing_support::Gate may_finish;
  std::thread opener;
  {
    host::BackgroundWriter writer(2);
    writer.Post(0, [&] {
      started.Open();
      may_finish.WaitOpen();
      ++ran;
    });
    for (int i = 0; i < kQueued; ++i) writer.Post(static_cast<unsigned>(i), [&] { ++ran; });
    started.WaitOpen();
    opener = std::thread([&] { may_finish.Open(); });
  }
  opener.join();
  EXPECT_EQ(ran, kQueued + 1);
}

}  // namespace
