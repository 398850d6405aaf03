#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "tools/common/archive/archive.h"
#include "tools/common/archive/stored_names.h"
#include "tools/common/console/console.h"
#include "tools/common/console/exit_status.h"
#include "tools/common/options/jobs_option.h"
#include "tools/common/system/freed_memory.h"
#include "tools/common/output/output_plan.h"
#include "tools/common/run/stop_request.h"
#include "tools/common/system/contents_heap.h"
#include "tools/common/system/native_path.h"
#include "tools/common/system/processor_count.h"
#include "tools/psarc-host/commands/command_words.h"
#include "tools/psarc-host/commands/commands.h"
#include "tools/psarc-host/commands/extraction_run.h"
#include "tools/psarc-host/commands/open_failure_report.h"
#include "tools/psarc-host/console/messages.h"
#include "tools/psarc-host/console/run_summary.h"
#include "tools/psarc-host/console/standard_output.h"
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

namespace {

// A file from before that differs is asked about where someone can answer: the question on
// standard error, the answer from standard input.
EarlierFiles AskedWhereSomeoneAnswers() {
  return InputIsTerminal() && IsTerminal(Stream::kErr) ? EarlierFiles::kAsk
                                                       : EarlierFiles::kKeepAndTell;
}

// --jobs, -q and -v, which extract and test share.
struct RunFlags {
  RunFlags(CommandLine& line, std::vector<const CLI::App*> commands) {
    CLI::App& program = line.Program();
    jobs = program.add_option("-j,--jobs", jobs_text,
                              "N workers, 1 to 1024 (default: one per processor, at most 8 for extract; "
                              "on Windows fewer for test of small entries)")
               ->type_name("N")
               ->group("Options of extract and test");
    CLI::Option* quiet_flag = program.add_flag("-q,--quiet", quiet, "print nothing but errors")
                                  ->group("Options of extract and test");
    CLI::Option* verbose_flag =
        program.add_flag("-v,--verbose", verbose, "name each file as it is written (each entry tested)")
            ->group("Options of extract and test");
    for (CLI::Option* option : {jobs, quiet_flag, verbose_flag}) line.TakenBy(option, commands);
  }

  std::string jobs_text;
  CLI::Option* jobs = nullptr;
  bool quiet = false;
  bool verbose = false;

  // Into `options`; false, told, when they do not fit.
  bool Read(ExtractOptions* options) const {
    if (jobs->count() > 0 && !ParseJobs(jobs_text, &options->jobs)) {
      PrintMessage("--jobs takes a number from 1 to 1024, not \"" + jobs_text + "\"");
      return false;
    }
    options->quiet = quiet;
    options->verbose = verbose;
    return true;
  }

  bool Exclusive() const {
    if (!quiet || !verbose) return true;
    PrintMessage("-q and -v exclude each other");
    return false;
  }
};

class ExtractCommand final : public Command {
 public:
  ExtractCommand(CommandLine& line, CLI::App* command, std::shared_ptr<const RunFlags> flags)
      : Command(command), flags_(std::move(flags)) {
    command->add_option("ARCHIVE", options_.archive, "the archive")->type_name("")->required();
    folder_ = command->add_option("DIR", options_.folder, "the output folder")->type_name("");
    command->add_option("PATTERN", options_.patterns, "entries to extract")->type_name("");
    CLI::App& program = line.Program();
    // As 7-Zip (-oDIR), unzip (-d DIR) and tar (-C DIR) name it; the operands after ARCHIVE
    // are then all patterns.
    output_ = program.add_option("-o,-d,-C,--output", output_folder_,
                                 "DIR given as an option (7-Zip's -o, unzip's -d, tar's -C)")
                  ->type_name("DIR")
                  ->group("Options of extract");
    line.TakenBy(output_, {command});
    CLI::Option* overwrite =
        program.add_flag("-y,--overwrite", overwrite_,
                         "replace the files in DIR from before that differ from their entries")
            ->group("Options of extract");
    CLI::Option* skip_existing =
        program.add_flag("--skip-existing", skip_existing_,
                         "keep the files in DIR from before, without a word")
            ->group("Options of extract");
    for (CLI::Option* option : {overwrite, skip_existing}) line.TakenBy(option, {command});
  }

  bool Check() override {
    if (!flags_->Read(&options_)) return false;
    if (overwrite_ && skip_existing_) {
      PrintMessage("--overwrite and --skip-existing exclude each other");
      return false;
    }
    options_.earlier_files = overwrite_       ? EarlierFiles::kReplace
                             : skip_existing_ ? EarlierFiles::kKeep
                                              : AskedWhereSomeoneAnswers();
    if (output_->count() > 0) {
      if (folder_->count() > 0) options_.patterns.insert(options_.patterns.begin(), options_.folder);
      options_.folder = output_folder_;
    } else if (folder_->count() == 0) {
      options_.folder = FolderNamedAfter(options_.archive);
      options_.folder_named_after_archive = true;
    }
    if (!options_.folder_named_after_archive && !DirFits()) return false;
    return flags_->Exclusive();
  }

  int Run(const PluginModule& plugin) override { return RunExtract(plugin, options_); }

 private:
  // DIR as given names a folder, and not what belongs elsewhere on the line.
  bool DirFits() const {
    // An empty DIR names no folder.
    if (options_.folder.empty()) {
      PrintMessage("extract needs a DIR that is not empty");
      return false;
    }
    std::error_code no_error;
    // "extract A *.xml", as tar takes names after the archive: the pattern would become DIR.
    if (ReadsAsPattern(options_.folder) &&
        !std::filesystem::exists(std::filesystem::u8path(options_.folder), no_error)) {
      PrintMessage("DIR \"" + options_.folder +
                   "\" is a pattern: give DIR before the patterns (extract ARCHIVE DIR PATTERN...)");
      return false;
    }
    if (output_->count() == 0 &&
        !std::filesystem::exists(std::filesystem::u8path(options_.archive), no_error) &&
        std::filesystem::is_regular_file(std::filesystem::u8path(options_.folder), no_error)) {
      PrintMessage("there is no archive \"" + options_.archive + "\" and \"" + options_.folder +
                   "\" is a file: the archive comes first (extract ARCHIVE DIR)");
      return false;
    }
    return true;
  }

  const std::shared_ptr<const RunFlags> flags_;
  ExtractOptions options_;
  CLI::Option* folder_ = nullptr;
  CLI::Option* output_ = nullptr;
  std::string output_folder_;
  bool overwrite_ = false;
  bool skip_existing_ = false;
};

class TestCommand final : public Command {
 public:
  TestCommand(CLI::App* command, std::shared_ptr<const RunFlags> flags)
      : Command(command), flags_(std::move(flags)) {
    options_.mode = ExtractMode::kTest;
    command->add_option("ARCHIVE", options_.archive, "the archive")->type_name("")->required();
    command->add_option("PATTERN", options_.patterns, "entries to test")->type_name("");
  }

  bool Check() override { return flags_->Read(&options_) && flags_->Exclusive(); }
  int Run(const PluginModule& plugin) override { return RunExtract(plugin, options_); }

 private:
  const std::shared_ptr<const RunFlags> flags_;
  ExtractOptions options_;
};

}  // namespace

std::vector<std::unique_ptr<Command>> ExtractAndTestOn(CommandLine& line) {
  CLI::App* extract = line.AddCommand(
      "extract", "extract the entries of ARCHIVE (those a PATTERN selects, if any) into DIR; "
                 "without DIR into a new folder named after the archive, beside it",
      "extract [--jobs N] [-q | -v] [--overwrite | --skip-existing] ARCHIVE [DIR [PATTERN...]]\n"
      "       psarc-host extract [OPTIONS] -o DIR ARCHIVE [PATTERN...]   (also -d DIR, -C DIR)");
  CLI::App* test = line.AddCommand(
      "test", "decode the entries of ARCHIVE (those a PATTERN selects, if any), write nothing",
      "test [--jobs N] [-q | -v] ARCHIVE [PATTERN...]");
  const auto flags = std::make_shared<RunFlags>(line, std::vector<const CLI::App*>{extract, test});
  std::vector<std::unique_ptr<Command>> commands;
  commands.push_back(std::make_unique<ExtractCommand>(line, extract, flags));
  commands.push_back(std::make_unique<TestCommand>(test, flags));
  return commands;
}

int RunDropped(const PluginModule& plugin, const std::vector<std::string>& archives) {
  int worst = kExitSuccess;
  for (const std::string& archive : archives) {
    ExtractOptions options;
    options.archive = archive;
    options.folder = FolderNamedAfter(archive);
    options.folder_named_after_archive = true;
    options.earlier_files = AskedWhereSomeoneAnswers();
    worst = std::max(worst, RunExtract(plugin, options));
    // Ctrl-C stops the whole drop, not one archive of it.
    if (StopRequest::Interrupted()) break;
  }
  return worst;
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

  OutputPlan plan;
  StopRequest stop;
  std::unique_ptr<OutputFolder> output;
  // Nothing to write makes no folder.
  const bool testing = options.mode == ExtractMode::kTest;
  if (!testing && !selected.empty()) {
    output = std::make_unique<OutputFolder>(options.folder, options.archive, StopRequest::Flag());
    std::string reason;
    if (!output->Open(&reason)) {
      PrintFailure(options.archive, reason);
      return kExitUsageOrIo;
    }
    {
      std::vector<std::string_view> names;
      names.reserve(selected.size());
      for (std::size_t index : selected) names.emplace_back(records[index].name);
      plan = PlanOutputs(names, selected, FileNamesFollowWindowsRules());
    }
    // A path of one file of each folder is enough to make the folders.
    std::vector<std::string> paths;
    std::unordered_set<std::string> folders;
    for (std::size_t position = 0; position < plan.size(); ++position) {
      const PlannedPath planned = plan[position];
      if (!planned.usable) continue;
      if (folders.insert(std::string(FolderPart(planned.relative))).second) {
        paths.push_back(planned.relative);
      }
      if (!IsRenamed(planned)) continue;
      if (options.quiet) continue;
      const std::size_t index = selected[position];
      PrintFailure(options.archive, EntryLabel(index, records[index]) + ": written as \"" +
                                        planned.relative + "\"" +
                                        (planned.fallback ? ", as the name gives no file name" : "") +
                                        (planned.moved_aside ? ", beside an earlier entry" : ""));
    }
    // Names listed otherwise than stored, counted as renamed as the plan's are: one line for
    // each kind of change, however many names it touched, each named with -v.
    const StoredNameChanges stored_names = ListedNameChanges(archive, selected);
    if (!stored_names.unreadable.empty() && !options.quiet) {
      PrintFailure(options.archive, "the stored names could not be read: " + stored_names.unreadable);
    }
    const std::vector<ListedNameChange>& changes = stored_names.changes;
    std::map<NameChange, std::vector<const ListedNameChange*>> kinds;
    for (std::size_t position = 0, next = 0; position < plan.size() && next < changes.size();
         ++position) {
      const std::size_t index = selected[position];
      if (changes[next].index != index) continue;
      if (options.verbose) {
        PrintFailure(options.archive, EntryLabel(index, records[index]) + ": " +
                                          ListedNameChangeText(changes[next], records[index]));
      }
      kinds[KindOfChange(changes[next], records[index])].push_back(&changes[next]);
      plan.MarkListedOtherwise(position);
      ++next;
    }
    for (const auto& [kind, of_kind] : kinds) {
      if (options.quiet) break;
      const ListedNameChange& first = *of_kind.front();
      PrintFailure(options.archive, NameChangesLine(kind, of_kind.size(), first,
                                                    records[first.index], options.verbose));
    }
    // Folders are made before the workers start: workers that made them as they went would wait
    // on each other for the parents. The files of a folder that cannot be used fail one by one.
    for (const std::string& failure : output->PrepareFolders(paths)) {
      PrintFailure(options.archive, failure);
      worst = kExitUsageOrIo;
    }
  }

  unsigned jobs = options.jobs != 0 ? options.jobs : DefaultJobs(options.mode);
  // Test only decodes: small entries take their workers no further than the calls every entry
  // makes, which the platform may make them queue for.
  if (options.jobs == 0 && options.mode == ExtractMode::kTest) {
    jobs = WorkersForEntries(jobs, total_bytes, selected.size(), EntryBytesForEachWorker());
  }
  int finished = kExitSuccess;
  RunCounts counts;
  {
    // A writer for each decoder: each entry's file is written while the next one decodes.
    const std::size_t count = selected.size();
    ExtractionRun run(archive, options, output.get(), std::move(selected), std::move(plan),
                      total_bytes, jobs);
    RunOnWorkers(count, jobs,
                 [&](std::size_t position, unsigned worker) { run.Entry(position, worker); });
    finished = run.Finish();
    counts = run.Counts();
  }
  counts.unmatched = selection.unused.size();
  // A run stopped midway leaves no folder it made and left empty. One that ran to its end keeps
  // them, as another run into the same DIR may be about to write into them.
  if (StopRequest::Flag() && output != nullptr) output->RemoveEmptyFoldersItMade();
  if (StopRequest::Interrupted()) {
    PrintFailure(options.archive, "interrupted; the files under way were removed");
    return kExitInterrupted;
  }
  // Its reader took what it wanted: the run ends without a word, as tar does under `| head`.
  if (OutputReaderGone()) return kExitUsageOrIo;
  // Files that nobody was asked about are not what the user wanted either way: told even with
  // -q, and the run's status says so.
  const std::string kept_unasked = KeptUnaskedLine(counts);
  if (!kept_unasked.empty()) {
    PrintFailure(options.archive, kept_unasked);
    worst = std::max(worst, int{kExitUsageOrIo});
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
