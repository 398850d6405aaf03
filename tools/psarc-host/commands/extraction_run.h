#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "tools/common/archive/archive.h"
#include "tools/common/console/exit_status.h"
#include "tools/common/console/progress_bar.h"
#include "tools/common/output/output_plan.h"
#include "tools/psarc-host/commands/commands.h"
#include "tools/psarc-host/console/replace_question.h"
#include "tools/psarc-host/console/run_summary.h"
#include "tools/psarc-host/output/background_writer.h"
#include "tools/psarc-host/output/output_folder.h"
#include "tools/psarc-host/run/entry_reader.h"
#include "tools/psarc-host/run/memory_budget.h"
#include "tools/psarc-host/run/span_decoders.h"

namespace host {

// The per-entry work of one extract or test run, which every worker shares: the archive, the
// plan, the output folder (none for test), the budget, the writer, the messages, the counts and
// the worst status so far. Each entry is read by the entry reader, within the budget, into a
// sink: none for test; for extract, the worker's writer, so that its file is written while the
// worker decodes the next entry. An entry larger than the options' span_bytes is decoded as
// spans of its blocks on every processor, each claiming its own share of the budget and written
// in order as it comes, so that it holds about one span per processor at most. A file from
// before that differs from its entry goes as the options' earlier_files say: on a terminal the
// run asks, one file at a time.
class ExtractionRun final : public EarlierFileChooser {
 public:
  // `output`: null when `options.mode` is test. `plan[i]` is where `selected[i]` lands.
  ExtractionRun(const Archive& archive, const ExtractOptions& options, OutputFolder* output,
                std::vector<std::size_t> selected, OutputPlan plan,
                std::uint64_t total_bytes, unsigned writers);
  ExtractionRun(const ExtractionRun&) = delete;
  ExtractionRun& operator=(const ExtractionRun&) = delete;

  // The entry at `position` of the selection, on `worker`'s thread. Nothing leaves it as an
  // exception: an entry that throws fails alone, as one that lacked memory or was not written.
  void Entry(std::size_t position, unsigned worker);

  // Waits for the writes under way; returns the worst status of the entries.
  int Finish();
  // Only after Finish.
  const RunCounts& Counts() const { return counts_; }

  EarlierFileChoice Choose(const std::string& relative) override;

 private:
  // What became of one entry, for the run's summary.
  enum class Outcome {
    kDone,     // written, or decoded by test
    kRenamed,  // written under another name
    kSkipped,  // kept as it was, or not to be written
    kUnchanged,  // there before with the entry's bytes: left as it was
    kFailed,
    kStopped,  // left when the run was stopped; counted nowhere
  };

  // Whether the bar has shown an entry's bytes when it is done, or each span's as it decoded.
  enum class BarMoves { kPerEntry, kPerSpan };

  void Report(const std::string& what);
  void Notice(const std::string& what);
  void Kept(const std::string& what);
  EarlierFileChoice KeptUnasked(const std::string& relative);
  void Name(const std::string& line);
  void Done(int status, std::uint64_t bytes, Outcome outcome = Outcome::kDone,
            BarMoves moves = BarMoves::kPerEntry, bool replaced = false);
  // Extract's sink: the entry's file, written by the worker's writer.
  class ToFile;

  StoredRoom* Room(unsigned worker) { return &rooms_[worker % rooms_.size()]; }
  // Tells why the entry was not read to its end and counts it failed.
  void Failed(std::size_t index, const ArchiveEntryRecord& record, const EntryFailure& failure);
  void Check(std::size_t index, const ArchiveEntryRecord& record, unsigned worker);
  void Extract(std::size_t position, std::size_t index, const ArchiveEntryRecord& record,
               unsigned worker);
  template <typename Work>
  void Guarded(std::size_t index, const ArchiveEntryRecord& record, const Work& work);
  void WriteFile(std::size_t index, const ArchiveEntryRecord& record, const PlannedPath& planned,
                 FileContents& contents, BarMoves moves);

  const Archive& archive_;
  const ExtractOptions& options_;
  OutputFolder* const output_;
  const std::vector<std::size_t> selected_;
  const OutputPlan plan_;
  MemoryBudget budget_;
  ProgressBar progress_;
  std::mutex messages_;  // also guards the counts and the worst status
  int worst_ = kExitSuccess;
  RunCounts counts_;
  std::atomic<std::size_t> done_{0};  // entries done under their own name, not counted above
  std::atomic<std::uint64_t> done_bytes_{0};
  std::atomic<bool> no_space_{false};
  std::vector<StoredRoom> rooms_;  // each worker's, for the stored bytes of its entries
  SpanDecoders decoders_;  // the spans of large entries; after the budget, which its tasks hold
  const EntryReader reader_;
  // One question at a time; an answer for all the rest (A, N, or an input that ended) stands.
  enum class Standing { kNone, kReplace, kKeep, kKeepUnasked };
  std::mutex asking_;
  Standing standing_ = Standing::kNone;  // under asking_
  BackgroundWriter writer_;  // last: its threads finish before anything they use goes
};

}  // namespace host
