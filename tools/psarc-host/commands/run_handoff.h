#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>

#include "tools/common/archive/archive.h"
#include "tools/psarc-host/output/output_folder.h"
#include "tools/psarc-host/run/memory_budget.h"

namespace host {

// One run of a large entry, decoded, with the share of the budget it holds until written.
struct DecodedRun {
  DecodedEntry bytes;
  std::unique_ptr<BudgetClaim> claim;
};

// The runs of one entry on their way from the worker that decodes them to the writer of its
// file, one at a time: the worker decodes the next run while the writer writes this one, and
// waits before handing over another, so that an entry holds at most two runs at once.
class RunHandoff final : public FileContents {
 public:
  RunHandoff() = default;
  RunHandoff(const RunHandoff&) = delete;
  RunHandoff& operator=(const RunHandoff&) = delete;

  // The worker's side. Hands `run` over once the writer is done with the one before; false
  // when the writer has given the file up (and said why).
  bool Pass(std::unique_ptr<DecodedRun> run);
  // Every run has been passed.
  void Finish();
  // The rest will not come. True when the writer was still waiting for it, so that the worker
  // is the one to say why; false when the writer had given the file up already, or it is whole.
  bool GiveUp();

  // The writer's side: the runs in order, each freed when the next is asked for.
  bool Next(const std::uint8_t** bytes, std::size_t* length) override;
  // The writer is done with the file, however it went; runs passed from now on are refused.
  void Close();

 private:
  enum class State { kOpen, kFinished, kGivenUp, kClosed };

  std::mutex mutex_;
  std::condition_variable changed_;
  State state_ = State::kOpen;
  std::unique_ptr<DecodedRun> waiting_;  // passed, not yet taken
  std::unique_ptr<DecodedRun> writing_;  // taken by the writer
};

}  // namespace host
