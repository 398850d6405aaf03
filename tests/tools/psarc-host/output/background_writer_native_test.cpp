// The background writer where only a native build sets the scene: lanes the system refuses
// threads for (through pthread_create replaced at link level, tests/support/
// thread_start_seams.h), and a task that lets an exception out.

#include "tools/psarc-host/output/background_writer.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <system_error>

#include "tests/support/thread_start_seams.h"

namespace {

namespace thread_starts = testing_support::thread_starts;

class BackgroundWriterRefusedTest : public testing::TestWithParam<unsigned> {
 protected:
  void TearDown() override { thread_starts::Reset(); }
};

// A writer that cannot have a thread for every lane is not made, and the lanes it had started
// stop before it throws: their threads are joined, none is left running.
TEST_P(BackgroundWriterRefusedTest, RefusedLaneThreadStopsTheLanesStartedAndThrows) {
  constexpr unsigned kLanes = 3;
  const unsigned refused_from = GetParam();
  thread_starts::RefuseFrom(refused_from);
  EXPECT_THROW(host::BackgroundWriter writer(kLanes), std::system_error);
  EXPECT_EQ(thread_starts::Started(), refused_from - 1);
  EXPECT_EQ(thread_starts::Ended(), thread_starts::Started());
}

INSTANTIATE_TEST_SUITE_P(Starts, BackgroundWriterRefusedTest, testing::Values(1u, 2u, 3u),
                         [](const testing::TestParamInfo<unsigned>& info) {
                           return "LaneThread" + std::to_string(info.param) + "Refused";
                         });

// The writer has nowhere to hand an exception on: the run's tasks catch their own
// (ExtractionRun::Guarded), and one that lets it out ends the process.
TEST(BackgroundWriterDeathTest, TaskThatThrowsEndsTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        host::BackgroundWriter writer(1);
        writer.Post(0, [] { throw std::runtime_error("a write's failure"); });
        writer.Wait();
      },
      "terminate called after throwing");
}

}  // namespace
