#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "tools/psarc-host/archive/archive.h"
#include "tools/psarc-host/archive/entry_limit.h"
#include "tools/psarc-host/commands/commands.h"
#include "tools/psarc-host/console/console.h"
#include "tools/psarc-host/console/display_text.h"
#include "tools/psarc-host/console/exit_status.h"
#include "tools/psarc-host/console/progress_bar.h"
#include "tools/psarc-host/console/run_summary.h"
#include "tools/psarc-host/console/standard_output.h"
#include "tools/psarc-host/output/background_writer.h"
#include "tools/psarc-host/output/output_folder.h"
#include "tools/psarc-host/output/output_plan.h"
#include "tools/psarc-host/run/memory_budget.h"
#include "tools/psarc-host/run/stop_request.h"
#include "tools/psarc-host/run/worker_pool.h"
#include "tools/psarc-host/selection/entry_selection.h"
#include "tools/psarc-host/system/native_path.h"
#include "tools/psarc-host/system/processor_count.h"

namespace host {
namespace {

// What became of one entry, for the run's summary.
enum class Outcome {
  kDone,     // written, or decoded by test
  kRenamed,  // written under another name
  kSkipped,  // kept as it was, or not to be written
  kFailed,
  kStopped,  // left when the run was stopped; counted nowhere
};

// What every worker of one run shares: the archive, the plan, the output folder (none for
// `test`), the budget, the writer, the messages, the counts and the worst status so far.
class ExtractionRun {
 public:
  ExtractionRun(const Archive& archive, const ExtractOptions& options, OutputFolder* output,
                std::vector<std::size_t> selected, std::vector<PlannedPath> plan,
                std::uint64_t total_bytes, unsigned writers)
      : archive_(archive),
        options_(options),
        output_(output),
        selected_(std::move(selected)),
        plan_(std::move(plan)),
        budget_(MemoryBudget::ForThisProcess()),
        progress_(selected_.size(), total_bytes, !options.quiet),
        writer_(options.folder.empty() ? 0 : writers) {}

  // Workers run on threads of their own, so nothing may leave them as an exception: an entry
  // that throws fails alone, as an entry that lacked memory or could not be written.
  void Entry(std::size_t position, unsigned worker) {
    if (StopRequest::Flag()) return;
    const std::size_t index = selected_[position];
    const ArchiveEntryRecord& record = archive_.Records()[index];
    Guarded(index, record, [&] {
      if (output_ == nullptr) {
        Check(index, record);
      } else {
        Extract(position, index, record, worker);
      }
    });
  }

  int Finish() {
    writer_.Wait();
    progress_.Finish();
    return worst_;
  }

  // Only after Finish.
  const RunCounts& Counts() const { return counts_; }

 private:
  void Report(const std::string& what) {
    std::lock_guard<std::mutex> lock(messages_);
    progress_.ClearLine();
    PrintFailure(archive_.Path(), what);
  }

  // What is not an error: a file written under another name, one kept or not written.
  void Notice(const std::string& what) {
    if (!options_.quiet) Report(what);
  }

  // With -v: the file as written (the entry as tested), on standard output as tar -v has it.
  void Name(const std::string& line) {
    if (!options_.verbose) return;
    std::lock_guard<std::mutex> lock(messages_);
    progress_.ClearLine();
    WriteOutputText(EscapeControls(line) + "\n");
  }

  // A failing status makes the entry failed, whatever `outcome` says.
  void Done(int status, std::uint64_t bytes, Outcome outcome = Outcome::kDone) {
    if (status != kExitSuccess) outcome = Outcome::kFailed;
    {
      std::lock_guard<std::mutex> lock(messages_);
      worst_ = std::max(worst_, status);
      switch (outcome) {
        case Outcome::kRenamed:
          ++counts_.renamed;
          [[fallthrough]];
        case Outcome::kDone:
          ++counts_.done;
          counts_.bytes += bytes;
          break;
        case Outcome::kSkipped:
          ++counts_.skipped;
          break;
        case Outcome::kFailed:
          ++counts_.failed;
          break;
        case Outcome::kStopped:
          break;
      }
    }
    progress_.EntryDone(status == kExitSuccess ? bytes : 0);
  }

  // Decodes within the budget; an entry refused for memory is tried once more alone, when no
  // other entry holds memory. The claim stays with the decoded bytes until they are written.
  std::int32_t Decode(const ArchiveEntryRecord& record, DecodedEntry* decoded,
                      std::unique_ptr<BudgetClaim>* claim) {
    *claim = std::make_unique<BudgetClaim>(budget_, record.size, false);
    const std::int32_t result = archive_.Decode(record, decoded);
    if (StatusOfResult(result) != kExitNoMemory) return result;
    claim->reset();
    *claim = std::make_unique<BudgetClaim>(budget_, record.size, true);
    return archive_.Decode(record, decoded);
  }

  // An entry the plug-in cannot hand over fails alone, before any memory is asked for it.
  bool HandedOver(std::size_t index, const ArchiveEntryRecord& record) {
    const std::string why = WhyNotHandedOver(record);
    if (why.empty()) return true;
    Report(EntryLabel(index, record) + ": " + why);
    Done(kExitCannotRead, 0);
    return false;
  }

  void Check(std::size_t index, const ArchiveEntryRecord& record) {
    if (!HandedOver(index, record)) return;
    DecodedEntry decoded;
    std::unique_ptr<BudgetClaim> claim;
    const std::int32_t result = Decode(record, &decoded, &claim);
    if (result != kQdxSuccess) {
      Report(EntryLabel(index, record) + ": " + DescribeResult(result));
    } else {
      Name(std::string(record.name) + ": OK");
    }
    Done(StatusOfResult(result), record.size);
  }

  void Extract(std::size_t position, std::size_t index, const ArchiveEntryRecord& record,
               unsigned worker) {
    const PlannedPath& planned = plan_[position];
    std::string refusal;
    if (!planned.usable) refusal = "name would leave the output folder";
    if (refusal.empty()) refusal = output_->Refusal(planned.relative);
    if (!refusal.empty()) {
      Report(EntryLabel(index, record) + ": " + refusal);
      Done(kExitUsageOrIo, 0);
      return;
    }
    if (options_.skip_existing && output_->HoldsEarlierFile(planned.relative)) {
      Notice(EntryLabel(index, record) + ": kept \"" + planned.relative +
             "\", which was there before (--skip-existing)");
      Done(kExitSuccess, 0, Outcome::kSkipped);
      return;
    }
    if (!HandedOver(index, record)) return;
    auto decoded = std::make_shared<DecodedEntry>();
    std::unique_ptr<BudgetClaim> claim;
    const std::int32_t result = Decode(record, decoded.get(), &claim);
    if (result != kQdxSuccess) {
      Report(EntryLabel(index, record) + ": " + DescribeResult(result));
      Done(StatusOfResult(result), 0);
      return;
    }
    std::shared_ptr<BudgetClaim> held(std::move(claim));
    writer_.Post(worker, [this, decoded, held, index, &record, &planned] {
      Guarded(index, record, [&] { WriteFile(index, record, planned, *decoded); });
    });
  }

  // A template, not a std::function: making one could itself fail for memory, outside the try.
  template <typename Work>
  void Guarded(std::size_t index, const ArchiveEntryRecord& record, const Work& work) {
    try {
      work();
    } catch (const std::bad_alloc&) {
      Report(EntryLabel(index, record) + ": psarc-host could not obtain memory");
      Done(kExitNoMemory, 0);
    } catch (const std::exception& error) {
      Report(EntryLabel(index, record) + ": " + error.what());
      Done(kExitUsageOrIo, 0);
    }
  }

  void WriteFile(std::size_t index, const ArchiveEntryRecord& record, const PlannedPath& planned,
                 const DecodedEntry& decoded) {
    const WriteAnswer answer = output_->Write(planned.relative, decoded.Bytes(), decoded.Size());
    // Only a message needs the label: a written file costs no string.
    const auto label = [&] { return EntryLabel(index, record) + ": "; };
    // The plan's own renames were told before the run began.
    const bool renamed_by_plan = planned.name_changed || planned.moved_aside || planned.fallback;
    switch (answer.outcome) {
      case WriteOutcome::kWritten:
        Name(planned.relative);
        Done(kExitSuccess, decoded.Size(), renamed_by_plan ? Outcome::kRenamed : Outcome::kDone);
        return;
      case WriteOutcome::kRenamed:
        Notice(label() + "written as \"" + answer.relative + "\": " + answer.reason);
        Name(answer.relative);
        Done(kExitSuccess, decoded.Size(), Outcome::kRenamed);
        return;
      case WriteOutcome::kSkipped:
        Notice(label() + answer.reason);
        Done(kExitSuccess, 0, Outcome::kSkipped);
        return;
      case WriteOutcome::kStopped:
        Done(kExitSuccess, 0, Outcome::kStopped);  // the stop's own status counts
        return;
      case WriteOutcome::kRefused:
      case WriteOutcome::kFailed:
        break;
    }
    // The first "no space" stops the run; the files in flight then fail alike, unreported.
    if (answer.no_space) {
      if (!no_space_.exchange(true)) {
        Report(label() + answer.reason + "; the run stops here");
        StopRequest::Ask(false);
      }
      Done(kExitUsageOrIo, 0);
      return;
    }
    Report(label() + answer.reason);
    Done(kExitUsageOrIo, 0);
  }

  const Archive& archive_;
  const ExtractOptions& options_;
  OutputFolder* const output_;
  const std::vector<std::size_t> selected_;
  const std::vector<PlannedPath> plan_;
  MemoryBudget budget_;
  ProgressBar progress_;
  std::mutex messages_;  // also guards the counts and the worst status
  int worst_ = kExitSuccess;
  RunCounts counts_;
  std::atomic<bool> no_space_{false};
  BackgroundWriter writer_;  // last: its threads finish before anything they use goes
};

// Creating files stops scaling at about four threads (natively, and under Wine, where every
// file is a round trip to its server); decoding large entries beside the writes gains up to
// about eight workers. More only cost processor time. `test` writes nothing: every processor.
unsigned DefaultJobs(bool decode_only) {
  constexpr unsigned kMostUsefulJobs = 8;
  const unsigned processors = ProcessorCount();
  return decode_only ? processors : std::min(processors, kMostUsefulJobs);
}

}  // namespace

int RunExtract(const PluginModule& plugin, const ExtractOptions& options) {
  const auto start = std::chrono::steady_clock::now();
  Archive archive(plugin, options.archive);
  const int status = archive.Open();
  if (status != kExitSuccess) return status;
  const auto& records = archive.Records();

  int worst = kExitSuccess;
  Selection selection = SelectEntries(records, options.patterns, NamesBlock::kLeftOut);
  for (const std::string& pattern : selection.unused) {
    PrintFailure(options.archive, "pattern \"" + pattern + "\" selects no entry");
    worst = kExitUsageOrIo;
  }
  std::vector<std::size_t> selected = std::move(selection.entries);
  std::uint64_t total_bytes = 0;
  for (std::size_t index : selected) total_bytes += records[index].size;

  std::vector<PlannedPath> plan;
  StopRequest stop;
  std::unique_ptr<OutputFolder> output;
  // Nothing to write makes no folder.
  if (!options.folder.empty() && !selected.empty()) {
    output = std::make_unique<OutputFolder>(options.folder, options.archive, options.skip_existing,
                                            StopRequest::Flag());
    std::string reason;
    if (!output->Open(&reason)) {
      PrintFailure(options.archive, reason);
      return kExitUsageOrIo;
    }
    std::vector<std::string> names;
    for (std::size_t index : selected) names.emplace_back(records[index].name);
    plan = PlanOutputPaths(names, selected, FileNamesFollowWindowsRules());
    std::vector<std::string> paths;
    for (std::size_t position = 0; position < plan.size(); ++position) {
      const PlannedPath& planned = plan[position];
      if (!planned.usable) continue;
      paths.push_back(planned.relative);
      if (!planned.name_changed && !planned.moved_aside && !planned.fallback) continue;
      if (options.quiet) continue;
      const std::size_t index = selected[position];
      PrintFailure(options.archive, EntryLabel(index, records[index]) + ": written as \"" +
                                        planned.relative + "\"" +
                                        (planned.fallback ? ", as the name gives no file name" : "") +
                                        (planned.moved_aside ? ", beside an earlier entry" : ""));
    }
    // Folders are made before the workers start: workers that made them as they went would wait
    // on each other for the parents. The files of a folder that cannot be used fail one by one.
    for (const std::string& failure : output->PrepareFolders(paths)) {
      PrintFailure(options.archive, failure);
      worst = kExitUsageOrIo;
    }
  }

  const unsigned jobs = options.jobs != 0 ? options.jobs : DefaultJobs(options.folder.empty());
  int finished = kExitSuccess;
  RunCounts counts;
  {
    // A writer for each decoder: each entry's file is written while the next one decodes.
    ExtractionRun run(archive, options, output.get(), selected, std::move(plan), total_bytes, jobs);
    RunOnWorkers(selected.size(), jobs,
                 [&](std::size_t position, unsigned worker) { run.Entry(position, worker); });
    finished = run.Finish();
    counts = run.Counts();
  }
  counts.unmatched = selection.unused.size();
  if (StopRequest::Interrupted()) {
    PrintFailure(options.archive, "interrupted; the files under way were removed");
    return kExitInterrupted;
  }
  if (!options.quiet) {
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    // On standard error in the form of every message, apart from what -v lists on standard output.
    PrintFailure(options.archive, SummaryLine(counts, options.folder.empty(), took.count()));
  }
  return std::max(worst, finished);
}

}  // namespace host
