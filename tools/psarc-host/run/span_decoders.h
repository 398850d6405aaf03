#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "tools/common/archive/archive.h"
#include "tools/common/archive/entry_spans.h"
#include "tools/psarc-host/run/memory_budget.h"

namespace host {

// Threads that decode spans of large entries for whoever asks, first asked first done, so that
// the spans of one entry decode on every processor. Each thread keeps a room for stored bytes
// of its own. The threads start when the first task comes: a run of small entries starts none.
class SpanDecoders {
 public:
  // `threads` 0: every task runs in the caller as it is posted.
  explicit SpanDecoders(unsigned threads);
  SpanDecoders(const SpanDecoders&) = delete;
  SpanDecoders& operator=(const SpanDecoders&) = delete;
  ~SpanDecoders();  // runs every task posted, then ends the threads

  unsigned Threads() const { return threads_; }
  // Runs `task` on one of the threads; where there are none (not one could be started), here
  // and now.
  void Post(std::function<void(StoredRoom&)> task);

 private:
  void Work();

  const unsigned threads_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::function<void(StoredRoom&)>> tasks_;
  bool stopping_ = false;
  std::vector<std::thread> started_;
  StoredRoom caller_room_;  // for the tasks run by the caller when no thread could start
};

// One decoded span, with the share of the budget it holds until it is let go.
struct DecodedSpan {
  DecodedEntry bytes;
  std::unique_ptr<BudgetClaim> claim;
};

// The spans of one entry decoded ahead on the decoders and taken in order. Up to two spans a
// decoder are decoding, or decoded and not yet taken, as far as the budget lets them without
// waiting; only the span to be taken next waits for its share. So one entry holds at most that
// many spans besides those its taker holds, and takers of several entries never wait on each
// other's shares with shares of their own left undecoded.
class OrderedSpans {
 public:
  OrderedSpans(const Archive& archive, const EntrySpans& spans, SpanDecoders& decoders,
               MemoryBudget& budget);
  OrderedSpans(const OrderedSpans&) = delete;
  OrderedSpans& operator=(const OrderedSpans&) = delete;
  // Spans not yet begun are dropped; those under way finish on their thread and are freed there.
  ~OrderedSpans();

  // The number of the span Next hands over next.
  std::size_t NextNumber() const { return next_; }
  // Waits for the next span in order: the plug-in's result for it and, on success, its bytes.
  // Only while NextNumber() is below the count of spans.
  std::int32_t Next(std::unique_ptr<DecodedSpan>* span);

 private:
  struct Slot {
    bool done = false;
    std::int32_t result = 0;
    std::unique_ptr<DecodedSpan> span;
  };
  // What the tasks share with the taker; it lives until the last of them is done.
  struct Shared {
    std::mutex mutex;
    std::condition_variable done;
    std::vector<Slot> slots;
    bool dropped = false;
  };

  // Posts spans ahead while there is room; `wait`: the next span to be taken waits for its share
  // when it is not posted yet.
  void Fill(bool wait);
  std::int32_t DecodeAlone(std::size_t number, std::unique_ptr<DecodedSpan>* decoded);

  const Archive& archive_;
  const EntrySpans& spans_;
  SpanDecoders& decoders_;
  MemoryBudget& budget_;
  std::shared_ptr<Shared> shared_;
  std::size_t next_ = 0;    // the next span to take
  std::size_t posted_ = 0;  // spans below this one are posted
};

}  // namespace host
