/*
 * Checks the handoff of decoded spans from a worker thread to a writer, which has room for one
 * span beside the one the writer holds. Pass waits while that place is taken, and Next frees it by
 * giving up the held span and taking the waiting one. Finish ends the stream with an empty span
 * and true, GiveUp ends it with false, and Close, from the writer's side, makes Pass return false.
 */
#include "tools/psarc-host/commands/span_handoff.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "platform/platform.h"

namespace {

// A span whose bytes are `text`, in a movable block as the plug-in hands one over.
std::unique_ptr<host::DecodedSpan> SpanOf(const std::string& text) {
  auto span = std::make_unique<host::DecodedSpan>();
  const QdxMemoryHandle handle = platform::AllocateMovable(static_cast<std::uint32_t>(text.size()));
  void* bytes = platform::LockMovable(handle);
  std::memcpy(bytes, text.data(), text.size());
  platform::UnlockMovable(handle);
  // Take gets the length as well as the handle, and comes last, once the bytes are filled in and
  // the block is unlocked.
  span->bytes.Take(handle, text.size());
  return span;
}

// `more` must be read beside the result: after Finish it is true with an empty string, after
// GiveUp it is false.
std::string NextOf(host::SpanHandoff& handoff, bool* more) {
  const std::uint8_t* bytes = nullptr;
  std::size_t length = 0;
  *more = handoff.Next(&bytes, &length);
  return std::string(reinterpret_cast<const char*>(bytes), length);
}

TEST(SpanHandoffTest, WriterGetsTheSpansInOrderThenTheEnd) {
  host::SpanHandoff handoff;
  std::thread worker([&] {
    for (const char* text : {"one", "two", "three"}) ASSERT_TRUE(handoff.Pass(SpanOf(text)));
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

// One span waits beside the one the writer holds, so that the writer never waits for the
// worker to wake; a third waits for the writer.
TEST(SpanHandoffTest, OneSpanWaitsBesideTheWritersAndAThirdWaitsForTheWriter) {
  host::SpanHandoff handoff;
  ASSERT_TRUE(handoff.Pass(SpanOf("one")));
  bool more = false;
  EXPECT_EQ(NextOf(handoff, &more), "one");
  // Called on the test's own thread, with no other to take a span: if Pass waited here, the test
  // would hang.
  ASSERT_TRUE(handoff.Pass(SpanOf("two")));  // at once: the writer holds "one"
  std::atomic<bool> passed{false};
  std::thread worker([&] {
    EXPECT_TRUE(handoff.Pass(SpanOf("three")));
    passed = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(passed);
  // Lets go of "one" and takes "two", which empties the waiting place for "three". Joining the
  // worker before reading `passed` makes sure its Pass has returned.
  EXPECT_EQ(NextOf(handoff, &more), "two");
  worker.join();
  EXPECT_TRUE(passed);
  EXPECT_EQ(NextOf(handoff, &more), "three");
}

TEST(SpanHandoffTest, WriterWaitingForASpanLearnsThatItWillNotCome) {
  host::SpanHandoff handoff;
  ASSERT_TRUE(handoff.Pass(SpanOf("one")));
  bool more = false;
  EXPECT_EQ(NextOf(handoff, &more), "one");
  // The worker may give up before or after the writer starts to wait; Next has to return false in
  // either order.
  std::thread worker([&] { EXPECT_TRUE(handoff.GiveUp()); });
  NextOf(handoff, &more);
  EXPECT_FALSE(more);
  worker.join();
}

TEST(SpanHandoffTest, WorkerWaitingToPassLearnsThatTheWriterClosed) {
  host::SpanHandoff handoff;
  ASSERT_TRUE(handoff.Pass(SpanOf("one")));
  std::thread writer([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    handoff.Close();
  });
  // Nobody has taken "one", so it still fills the waiting place and "two" cannot go in. Close from
  // the other thread ends the wait.
  EXPECT_FALSE(handoff.Pass(SpanOf("two")));
  EXPECT_FALSE(handoff.GiveUp());  // the writer has said why already
  writer.join();
}

TEST(SpanHandoffTest, GivingUpAfterTheLastSpanChangesNothing) {
  host::SpanHandoff handoff;
  ASSERT_TRUE(handoff.Pass(SpanOf("one")));
  handoff.Finish();
  // False, as the stream had already ended properly: "one" is still delivered, and the end after
  // it still reads as true.
  EXPECT_FALSE(handoff.GiveUp());
  bool more = false;
  EXPECT_EQ(NextOf(handoff, &more), "one");
  EXPECT_EQ(NextOf(handoff, &more), "");
  EXPECT_TRUE(more);
}

}  // namespace
