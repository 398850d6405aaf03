#include "tools/psarc-host/commands/span_handoff.h"

namespace host {

bool SpanHandoff::Pass(std::unique_ptr<DecodedSpan> span) {
  std::unique_ptr<DecodedSpan> written;  // let go of here, after the lock
  std::unique_lock<std::mutex> lock(mutex_);
  // The next span waits beside the one being written, so that the writer finds it there when
  // it is done and never waits for this side to wake.
  changed_.wait(lock, [&] { return state_ == State::kClosed || waiting_ == nullptr; });
  written = std::move(written_);
  if (state_ == State::kClosed) return false;
  waiting_ = std::move(span);
  changed_.notify_all();
  return true;
}

void SpanHandoff::Finish() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (state_ == State::kOpen) state_ = State::kFinished;
  changed_.notify_all();
}

bool SpanHandoff::GiveUp() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (state_ != State::kOpen) return false;
  state_ = State::kGivenUp;
  waiting_.reset();
  changed_.notify_all();
  return true;
}

bool SpanHandoff::Next(const std::uint8_t** bytes, std::size_t* length) {
  std::unique_lock<std::mutex> lock(mutex_);
  // Its share of the budget goes back now, for the worker may be waiting for it; its block the
  // worker lets go of as it passes the next span (this side only when the worker has not passed
  // one since), as under Wine a span's block is the system's memory, given back by a call as slow
  // as writing a good part of it.
  if (writing_ != nullptr) writing_->claim.reset();
  written_ = std::move(writing_);
  changed_.notify_all();
  changed_.wait(lock, [&] { return waiting_ != nullptr || state_ != State::kOpen; });
  if (waiting_ != nullptr) {
    writing_ = std::move(waiting_);
    *bytes = writing_->bytes.Bytes();
    *length = static_cast<std::size_t>(writing_->bytes.Size());
    return true;
  }
  *bytes = nullptr;
  *length = 0;
  return state_ == State::kFinished;
}

void SpanHandoff::Close() {
  std::lock_guard<std::mutex> lock(mutex_);
  state_ = State::kClosed;
  waiting_.reset();
  writing_.reset();
  written_.reset();
  changed_.notify_all();
}

}  // namespace host
