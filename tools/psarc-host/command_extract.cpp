#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "tools/psarc-host/archive.h"
#include "tools/psarc-host/background_writer.h"
#include "tools/psarc-host/commands.h"
#include "tools/psarc-host/entry_limit.h"
#include "tools/psarc-host/entry_selection.h"
#include "tools/psarc-host/exit_status.h"
#include "tools/psarc-host/host_system.h"
#include "tools/psarc-host/memory_budget.h"
#include "tools/psarc-host/output_folder.h"
#include "tools/psarc-host/output_plan.h"
#include "tools/psarc-host/progress_bar.h"
#include "tools/psarc-host/stop_request.h"
#include "tools/psarc-host/worker_pool.h"

namespace host {
namespace {

// What every worker of one run shares: the archive, the plan, the output folder (none for
// `test`), the budget, the writer, the messages and the worst status so far.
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
        progress_(selected_.size(), total_bytes),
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

 private:
  void Report(const std::string& what) {
    std::lock_guard<std::mutex> lock(messages_);
    progress_.ClearLine();
    PrintFailure(archive_.Path(), what);
  }

  void Done(int status, std::uint64_t bytes) {
    {
      std::lock_guard<std::mutex> lock(messages_);
      worst_ = std::max(worst_, status);
    }
    progress_.EntryDone(status == kExitSuccess ? bytes : 0);
  }

  // Decodes within the budget; an entry refused for memory is tried once more alone, when no
  // other entry holds memory. The claim stays with the decoded bytes until they are written.
  std::int32_t Decode(const ArchiveEntryRecord& record, DecodedEntry* decoded,
                      std::unique_ptr<BudgetClaim>* claim) {
    *claim = std::make_unique<BudgetClaim>(budget_, record.size, false);
    const std::int32_t result = archive_.Decode(record, decoded);
    if (result != kQdxNoMemory) return result;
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
    if (result != kQdxSuccess) Report(EntryLabel(index, record) + ": " + DescribeResult(result));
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
      Report(EntryLabel(index, record) + ": kept \"" + planned.relative +
             "\", which was there before (--skip-existing)");
      Done(kExitSuccess, 0);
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
      Guarded(index, record, [&] { Done(WriteFile(index, record, planned, *decoded), record.size); });
    });
  }

  void Guarded(std::size_t index, const ArchiveEntryRecord& record,
               const std::function<void()>& work) {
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

  int WriteFile(std::size_t index, const ArchiveEntryRecord& record, const PlannedPath& planned,
                const DecodedEntry& decoded) {
    const WriteAnswer answer = output_->Write(planned.relative, decoded.Bytes(), decoded.Size());
    const std::string label = EntryLabel(index, record) + ": ";
    switch (answer.outcome) {
      case WriteOutcome::kWritten:
        return kExitSuccess;
      case WriteOutcome::kRenamed:
        Report(label + "written as \"" + answer.relative + "\": " + answer.reason);
        return kExitSuccess;
      case WriteOutcome::kSkipped:
        Report(label + answer.reason);
        return kExitSuccess;
      case WriteOutcome::kStopped:
        return kExitSuccess;  // the stop's own status counts
      case WriteOutcome::kRefused:
      case WriteOutcome::kFailed:
        break;
    }
    // The first "no space" stops the run; the files in flight then fail alike, unreported.
    if (answer.no_space) {
      if (no_space_.exchange(true)) return kExitUsageOrIo;
      Report(label + answer.reason + "; the run stops here");
      StopRequest::Ask(false);
      return kExitUsageOrIo;
    }
    Report(label + answer.reason);
    return kExitUsageOrIo;
  }

  const Archive& archive_;
  const ExtractOptions& options_;
  OutputFolder* const output_;
  const std::vector<std::size_t> selected_;
  const std::vector<PlannedPath> plan_;
  MemoryBudget budget_;
  ProgressBar progress_;
  std::mutex messages_;
  int worst_ = kExitSuccess;
  std::atomic<bool> no_space_{false};
  BackgroundWriter writer_;  // last: its threads finish before anything they use goes
};

}  // namespace

int RunExtract(const PluginModule& plugin, const ExtractOptions& options) {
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

  const unsigned jobs = options.jobs == 0 ? ProcessorCount() : options.jobs;
  int finished = kExitSuccess;
  {
    // A writer for each decoder: each entry's file is written while the next one decodes.
    ExtractionRun run(archive, options, output.get(), selected, std::move(plan), total_bytes, jobs);
    RunOnWorkers(selected.size(), jobs,
                 [&](std::size_t position, unsigned worker) { run.Entry(position, worker); });
    finished = run.Finish();
  }
  if (StopRequest::Interrupted()) {
    PrintFailure(options.archive, "interrupted; the files under way were removed");
    return kExitInterrupted;
  }
  return std::max(worst, finished);
}

}  // namespace host
