/*
 * Checks the handoff of decoded runs from a worker thread to a writer. The worker calls Pass for
 * each run and then Finish, or GiveUp when no more will come; the writer calls Next until it gets
 * an empty run, or Close to end early. Next returning true with no bytes is the proper end, and
 * false means that the worker gave up. Calling Next again also releases the run the writer held,
 * which is what lets a waiting Pass go on.
 */
#include "tools/psarc-host/commands/run_handoff.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "platform/platform.h"

namespace {

// A run whose bytes are `text`, in a movable block as the plug-in hands one over.
std::unique_ptr<host::DecodedRun> RunOf(const std::string& text) {
  auto run = std::make_unique<host::DecodedRun>();
  const QdxMemoryHandle handle = platform::AllocateMovable(static_cast<std::uint32_t>(text.size()));
  void* bytes = platform::LockMovable(handle);
  std::memcpy(bytes, text.data(), text.size());
  platform::UnlockMovable(handle);
  // The block is unlocked before the run takes it over, and nothing here frees the handle
  // afterwards.
  run->bytes.Take(handle, text.size());
  return run;
}

// Copies the bytes into a string, so the result outlives the run they came from. An empty string
// may be the end or a failure; `more` tells which.
std::string NextOf(host::RunHandoff& handoff, bool* more) {
  const std::uint8_t* bytes = nullptr;
  std::size_t length = 0;
  *more = handoff.Next(&bytes, &length);
  return std::string(reinterpret_cast<const char*>(bytes), length);
}

TEST(RunHandoffTest, WriterGetsTheRunsInOrderThenTheEnd) {
  host::RunHandoff handoff;
  std::thread worker([&] {
    for (const char* text : {"one", "two", "three"}) ASSERT_TRUE(handoff.Pass(RunOf(text)));
    handoff.Finish();
  });
  bool more = false;
  EXPECT_EQ(NextOf(handoff, &more), "one");
  EXPECT_EQ(NextOf(handoff, &more), "two");
  EXPECT_EQ(NextOf(handoff, &more), "three");
  EXPECT_EQ(NextOf(handoff, &more), "");
  EXPECT_TRUE(more);
  worker.join();
}

// The worker may decode one run while the writer holds another, and no more.
TEST(RunHandoffTest, WorkerWaitsWhileTheWriterHoldsARun) {
  host::RunHandoff handoff;
  ASSERT_TRUE(handoff.Pass(RunOf("one")));
  bool more = false;
  EXPECT_EQ(NextOf(handoff, &more), "one");
  std::atomic<bool> passed{false};
  std::thread worker([&] {
    EXPECT_TRUE(handoff.Pass(RunOf("two")));
    passed = true;
  });
  // Gives the worker time to get through Pass if it wrongly could. A worker that starts late
  // leaves `passed` false too, so a slow machine does not fail the test.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(passed);
  EXPECT_EQ(NextOf(handoff, &more), "two");
  worker.join();
  EXPECT_TRUE(passed);
}

TEST(RunHandoffTest, WriterWaitingForARunLearnsThatItWillNotCome) {
  host::RunHandoff handoff;
  ASSERT_TRUE(handoff.Pass(RunOf("one")));
  bool more = false;
  EXPECT_EQ(NextOf(handoff, &more), "one");
  // GiveUp returns true here because the writer had not yet been told of any end.
  std::thread worker([&] { EXPECT_TRUE(handoff.GiveUp()); });
  NextOf(handoff, &more);
  EXPECT_FALSE(more);
  worker.join();
}

TEST(RunHandoffTest, WorkerWaitingToPassLearnsThatTheWriterClosed) {
  host::RunHandoff handoff;
  ASSERT_TRUE(handoff.Pass(RunOf("one")));
  std::thread writer([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    handoff.Close();
  });
  EXPECT_FALSE(handoff.Pass(RunOf("two")));
  EXPECT_FALSE(handoff.GiveUp());  // the writer has said why already
  writer.join();
}

TEST(RunHandoffTest, GivingUpAfterTheLastRunChangesNothing) {
  host::RunHandoff handoff;
  ASSERT_TRUE(handoff.Pass(RunOf("one")));
  handoff.Finish();
  // After Finish the end is already settled: GiveUp returns false, and the run passed earlier
  // still reaches the writer.
  EXPECT_FALSE(handoff.GiveUp());
  bool more = false;
  EXPECT_EQ(NextOf(handoff, &more), "one");
  EXPECT_EQ(NextOf(handoff, &more), "");
  EXPECT_TRUE(more);
}

}  // namespace
