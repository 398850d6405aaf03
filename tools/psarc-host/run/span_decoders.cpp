#include "tools/psarc-host/run/span_decoders.h"

#include <algorithm>
#include <exception>

namespace host {

SpanDecoders::SpanDecoders(unsigned threads) : threads_(threads) {}

SpanDecoders::~SpanDecoders() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  for (std::thread& thread : started_) thread.join();
}

void SpanDecoders::Post(std::function<void(StoredRoom&)> task) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // The threads start with the first task; a thread the system will not give is one fewer.
    while (started_.size() < threads_) {
      try {
        started_.emplace_back([this] { Work(); });
      } catch (const std::exception&) {
        break;
      }
    }
    if (!started_.empty()) {
      tasks_.push_back(std::move(task));
      changed_.notify_one();
      return;
    }
  }
  task(caller_room_);
}

void SpanDecoders::Work() {
  StoredRoom room;
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    changed_.wait(lock, [&] { return stopping_ || !tasks_.empty(); });
    // Posted tasks all run, even when the decoders are stopping.
    if (tasks_.empty()) return;
    std::function<void(StoredRoom&)> task = std::move(tasks_.front());
    tasks_.pop_front();
    lock.unlock();
    task(room);
    task = nullptr;  // what it held goes before the next task is waited for
    lock.lock();
  }
}

OrderedSpans::OrderedSpans(const Archive& archive, const EntrySpans& spans,
                           SpanDecoders& decoders, MemoryBudget& budget)
    : archive_(archive),
      spans_(spans),
      decoders_(decoders),
      budget_(budget),
      shared_(std::make_shared<Shared>()) {
  // Two spans a decoder: spans end out of order, and the decoders go on past a slow one.
  const std::size_t ahead = std::size_t{2} * std::max(1u, decoders.Threads());
  shared_->slots.resize(std::min<std::size_t>(ahead, spans.Count()));
}

OrderedSpans::~OrderedSpans() {
  std::lock_guard<std::mutex> lock(shared_->mutex);
  shared_->dropped = true;
}

void OrderedSpans::Fill(bool wait) {
  const std::size_t ahead = shared_->slots.size();
  while (posted_ < spans_.Count() && posted_ < next_ + ahead) {
    const ArchiveEntryRecord span = spans_.At(posted_);
    std::unique_ptr<BudgetClaim> claim;
    if (wait && posted_ == next_) {
      claim = std::make_unique<BudgetClaim>(budget_, span.size, BudgetShare::kBesideOthers);
    } else {
      claim = BudgetClaim::IfItFits(budget_, span.size);
      if (claim == nullptr) return;
    }
    const std::size_t number = posted_ % ahead;
    {
      std::lock_guard<std::mutex> lock(shared_->mutex);
      Slot& slot = shared_->slots[number];
      slot.span = std::make_unique<DecodedSpan>();
      slot.span->claim = std::move(claim);
      slot.done = false;
    }
    ++posted_;
    const Archive& archive = archive_;
    decoders_.Post([shared = shared_, &archive, span, number](StoredRoom& room) {
      Slot& slot = shared->slots[number];
      bool dropped = false;
      {
        std::lock_guard<std::mutex> lock(shared->mutex);
        dropped = shared->dropped;
      }
      // The taker leaves the slot alone until it is done: only this task writes to its span.
      std::int32_t result = kQdxNoMemory;
      if (!dropped) {
        try {
          result = archive.Decode(span, &slot.span->bytes, &room);
        } catch (...) {
          result = kQdxNoMemory;  // only memory that could not be had throws here
        }
      }
      {
        std::lock_guard<std::mutex> lock(shared->mutex);
        slot.result = result;
        slot.done = true;
        if (shared->dropped) slot.span.reset();
      }
      shared->done.notify_all();
    });
  }
}

std::int32_t OrderedSpans::Next(std::unique_ptr<DecodedSpan>* span) {
  Fill(true);
  const std::size_t number = next_;
  Slot& slot = shared_->slots[number % shared_->slots.size()];
  std::int32_t result = 0;
  {
    std::unique_lock<std::mutex> lock(shared_->mutex);
    shared_->done.wait(lock, [&] { return slot.done; });
    result = slot.result;
    *span = std::move(slot.span);
    slot.done = false;
  }
  ++next_;
  if (result == kQdxNoMemory) result = DecodeAlone(number, span);
  Fill(false);
  return result;
}

// A span refused for memory is tried once more when nothing else holds any: the spans decoded
// ahead are dropped (and decoded again later), as the entries of other workers finish.
std::int32_t OrderedSpans::DecodeAlone(std::size_t number, std::unique_ptr<DecodedSpan>* decoded) {
  decoded->reset();
  {
    std::unique_lock<std::mutex> lock(shared_->mutex);
    for (std::size_t k = next_; k < posted_; ++k) {
      Slot& ahead = shared_->slots[k % shared_->slots.size()];
      shared_->done.wait(lock, [&] { return ahead.done; });
      ahead.span.reset();
      ahead.done = false;
    }
  }
  posted_ = next_;
  const ArchiveEntryRecord span = spans_.At(number);
  *decoded = std::make_unique<DecodedSpan>();
  (*decoded)->claim = std::make_unique<BudgetClaim>(budget_, span.size, BudgetShare::kAlone);
  return archive_.Decode(span, &(*decoded)->bytes);
}

}  // namespace host
