#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tools/common/archive/archive.h"
#include "tools/common/archive/stored_names.h"
#include "tools/common/console/exit_status.h"
#include "tools/common/system/freed_memory.h"
#include "tools/common/output/output_plan.h"
#include "tools/common/run/stop_request.h"
#include "tools/common/system/native_path.h"
#include "tools/common/system/processor_count.h"
#include "tools/psarc-host/commands/commands.h"
#include "tools/psarc-host/commands/extraction_run.h"
#include "tools/psarc-host/commands/open_failure_report.h"
#include "tools/psarc-host/console/messages.h"
#include "tools/psarc-host/console/run_summary.h"
#include "tools/psarc-host/output/output_folder.h"
#include "tools/psarc-host/run/worker_pool.h"
#include "tools/psarc-host/selection/entry_selection.h"

namespace host {
namespace {

// The folder part of a '/'-separated path: empty for a file of DIR itself.
std::string_view FolderPart(std::string_view relative) {
  const std::size_t slash = relative.rfind('/');
  return slash == std::string_view::npos ? std::string_view() : relative.substr(0, slash);
}

}  // namespace

// Creating files stops scaling at about four threads (natively, and under Wine, where every
// file is a round trip to its server); decoding beside the writes gains up to about eight
// workers. More only cost processor time. `test` writes nothing: every processor.
unsigned DefaultJobs(ExtractMode mode) {
  constexpr unsigned kMostUsefulJobs = 8;
  const unsigned processors = ProcessorCount();
  return mode == ExtractMode::kTest ? processors : std::min(processors, kMostUsefulJobs);
}

int RunExtract(const PluginModule& plugin, const ExtractOptions& options) {
  KeepFreedMemoryForReuse();
  const auto start = std::chrono::steady_clock::now();
  Archive archive(plugin, options.archive);
  const OpenFailure failure = archive.Open();
  if (failure.Failed()) return ReportOpenFailure(options.archive, failure);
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
  const bool testing = options.mode == ExtractMode::kTest;
  if (!testing && !selected.empty()) {
    output = std::make_unique<OutputFolder>(options.folder, options.archive, options.skip_existing,
                                            StopRequest::Flag());
    std::string reason;
    if (!output->Open(&reason)) {
      PrintFailure(options.archive, reason);
      return kExitUsageOrIo;
    }
    {
      std::vector<std::string_view> names;
      names.reserve(selected.size());
      for (std::size_t index : selected) names.emplace_back(records[index].name);
      plan = PlanOutputPaths(names, selected, FileNamesFollowWindowsRules());
    }
    // A path for each run of files in one folder is enough to make their folders.
    std::vector<std::string> paths;
    for (std::size_t position = 0; position < plan.size(); ++position) {
      const PlannedPath& planned = plan[position];
      if (!planned.usable) continue;
      const std::string_view folder = FolderPart(planned.relative);
      if (paths.empty() || FolderPart(paths.back()) != folder) paths.push_back(planned.relative);
      if (!IsRenamed(planned)) continue;
      if (options.quiet) continue;
      const std::size_t index = selected[position];
      PrintFailure(options.archive, EntryLabel(index, records[index]) + ": written as \"" +
                                        planned.relative + "\"" +
                                        (planned.fallback ? ", as the name gives no file name" : "") +
                                        (planned.moved_aside ? ", beside an earlier entry" : ""));
    }
    // The plug-in's own renames, each told and counted as the plan's are.
    const StoredNameChanges stored_names = ListedNameChanges(archive, selected);
    if (!stored_names.unreadable.empty() && !options.quiet) {
      PrintFailure(options.archive, "the stored names could not be read: " + stored_names.unreadable);
    }
    const std::vector<ListedNameChange>& changes = stored_names.changes;
    for (std::size_t position = 0, next = 0; position < plan.size() && next < changes.size();
         ++position) {
      const std::size_t index = selected[position];
      if (changes[next].index != index) continue;
      if (!options.quiet) {
        PrintFailure(options.archive, EntryLabel(index, records[index]) + ": " +
                                          ListedNameChangeText(changes[next], records[index]));
      }
      plan[position].listed_otherwise = true;
      ++next;
    }
    // Folders are made before the workers start: workers that made them as they went would wait
    // on each other for the parents. The files of a folder that cannot be used fail one by one.
    for (const std::string& failure : output->PrepareFolders(paths)) {
      PrintFailure(options.archive, failure);
      worst = kExitUsageOrIo;
    }
  }

  const unsigned jobs = options.jobs != 0 ? options.jobs : DefaultJobs(options.mode);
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
    PrintFailure(options.archive,
                 SummaryLine(counts, testing, took.count(),
                             options.folder_named_after_archive ? options.folder : ""));
  }
  return std::max(worst, finished);
}

}  // namespace host
