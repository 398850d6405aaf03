#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>

#include "tools/common/archive/archive.h"
#include "tools/psarc-host/output/output_folder.h"
#include "tools/psarc-host/run/memory_budget.h"
#include "tools/psarc-host/run/span_decoders.h"

namespace host {

// The spans of one entry on their way from the worker that takes them in order to the writer of
// its file: the next spans decode while the writer writes this one, one more waits beside it, and
// the worker waits before handing over a third. A span written gives its share of the budget back
// at once and its block when the worker passes the next, so that the writer's side holds at most
// two spans' shares and three spans' blocks at once: one block beyond the budget for each large
// entry being written.
class SpanHandoff final : public FileContents {
 public:
  SpanHandoff() = default;
  SpanHandoff(const SpanHandoff&) = delete;
  SpanHandoff& operator=(const SpanHandoff&) = delete;

  // The worker's side. Hands `span` over once no other span waits for the writer; false
  // when the writer has given the file up (and said why).
  bool Pass(std::unique_ptr<DecodedSpan> span);
  // Every span has been passed.
  void Finish();
  // The rest will not come. True when the writer was still waiting for it, so that the worker
  // is the one to say why; false when the writer had given the file up already, or it is whole.
  bool GiveUp();

  // The writer's side: the spans in order, each freed when the next is asked for.
  bool Next(const std::uint8_t** bytes, std::size_t* length) override;
  // The writer is done with the file, however it went; spans passed from now on are refused.
  void Close();

 private:
  enum class State { kOpen, kFinished, kGivenUp, kClosed };

  std::mutex mutex_;
  std::condition_variable changed_;
  State state_ = State::kOpen;
  std::unique_ptr<DecodedSpan> waiting_;  // passed, not yet taken
  std::unique_ptr<DecodedSpan> writing_;  // taken by the writer
  std::unique_ptr<DecodedSpan> written_;  // written, let go of by the worker as it passes the next
};

}  // namespace host
