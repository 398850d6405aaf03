#include "tools/psarc-host/commands/extraction_run.h"

#include <algorithm>
#include <exception>
#include <new>
#include <optional>

#include "tools/common/archive/entry_limit.h"
#include "tools/common/console/display_text.h"
#include "tools/common/run/stop_request.h"
#include "tools/common/system/processor_count.h"
#include "tools/psarc-host/commands/span_handoff.h"
#include "tools/psarc-host/console/messages.h"
#include "tools/psarc-host/console/standard_output.h"

namespace host {
namespace {

// Gives the file up when the worker leaves before every span was passed: a stop, or a failure
// that left this scope early. The writer then removes what it had begun.
class GiveUpUnlessFinished {
 public:
  explicit GiveUpUnlessFinished(SpanHandoff& handoff) : handoff_(handoff) {}
  GiveUpUnlessFinished(const GiveUpUnlessFinished&) = delete;
  GiveUpUnlessFinished& operator=(const GiveUpUnlessFinished&) = delete;
  ~GiveUpUnlessFinished() { static_cast<void>(handoff_.GiveUp()); }

 private:
  SpanHandoff& handoff_;
};

}  // namespace

ExtractionRun::ExtractionRun(const Archive& archive, const ExtractOptions& options,
                             OutputFolder* output, std::vector<std::size_t> selected,
                             OutputPlan plan, std::uint64_t total_bytes,
                             unsigned writers)
    : archive_(archive),
      options_(options),
      output_(output),
      selected_(std::move(selected)),
      plan_(std::move(plan)),
      budget_(options.memory_budget != 0 ? options.memory_budget : MemoryBudget::ForThisProcess()),
      progress_(selected_.size(), total_bytes, !options.quiet),
      rooms_(std::max(1u, writers)),
      decoders_(ProcessorCount()),
      writer_(options.mode == ExtractMode::kTest ? 0 : writers) {}

void ExtractionRun::Entry(std::size_t position, unsigned worker) {
  if (StopRequest::Flag()) return;
  const std::size_t index = selected_[position];
  const ArchiveEntryRecord& record = archive_.Records()[index];
  Guarded(index, record, [&] {
    if (output_ == nullptr) {
      Check(index, record, worker);
    } else {
      Extract(position, index, record, worker);
    }
  });
}

int ExtractionRun::Finish() {
  writer_.Wait();
  progress_.Finish();
  counts_.done += done_;
  counts_.bytes += done_bytes_;
  return worst_;
}

void ExtractionRun::Report(const std::string& what) {
  std::lock_guard<std::mutex> lock(messages_);
  progress_.ClearLine();
  PrintFailure(archive_.Path(), what);
}

// What is not an error: a file written under another name, or not written.
void ExtractionRun::Notice(const std::string& what) {
  if (!options_.quiet) Report(what);
}

// A file from before kept as asked (--skip-existing, or the answer to the question) is counted,
// and named only with -v, as unzip -n and tar --skip-old-files keep them silently; those kept
// for want of an answer are told together as the run ends.
void ExtractionRun::Kept(const std::string& what) {
  if (options_.verbose) Report(what);
}

// A file kept as nobody could be asked: counted, and the run tells how many as it ends.
EarlierFileChoice ExtractionRun::KeptUnasked(const std::string& relative) {
  std::lock_guard<std::mutex> lock(messages_);
  if (counts_.kept_unasked++ == 0) counts_.first_kept_unasked = relative;
  return EarlierFileChoice::kKeep;
}

EarlierFileChoice ExtractionRun::Choose(const std::string& relative) {
  switch (options_.earlier_files) {
    case EarlierFiles::kReplace:
      return EarlierFileChoice::kReplace;
    case EarlierFiles::kKeep:
      return EarlierFileChoice::kKeep;
    case EarlierFiles::kKeepAndTell:
      return KeptUnasked(relative);
    case EarlierFiles::kAsk:
      break;
  }
  std::lock_guard<std::mutex> asking(asking_);
  switch (standing_) {
    case Standing::kReplace:
      return EarlierFileChoice::kReplace;
    case Standing::kKeep:
      return EarlierFileChoice::kKeep;
    case Standing::kKeepUnasked:
      return KeptUnasked(relative);
    case Standing::kNone:
      break;
  }
  ReplaceAnswer answer = ReplaceAnswer::kNoAnswer;
  {
    // Messages wait while the question is on the terminal, and the bar is put away.
    std::lock_guard<std::mutex> lock(messages_);
    progress_.Hold();
    answer = AskToReplace(relative, StopRequest::Flag());
    progress_.Resume();
  }
  switch (answer) {
    case ReplaceAnswer::kYes:
      return EarlierFileChoice::kReplace;
    case ReplaceAnswer::kNo:
      return EarlierFileChoice::kKeep;
    case ReplaceAnswer::kAll:
      standing_ = Standing::kReplace;
      return EarlierFileChoice::kReplace;
    case ReplaceAnswer::kNone:
      standing_ = Standing::kKeep;
      return EarlierFileChoice::kKeep;
    case ReplaceAnswer::kRename:
      return EarlierFileChoice::kBeside;
    case ReplaceAnswer::kNoAnswer:
      break;
  }
  // Stopped: the run ends as interrupted, whatever becomes of this file. An input that ended
  // answers nothing more: the rest are kept and told, as with no terminal at all.
  if (StopRequest::Flag()) return EarlierFileChoice::kKeep;
  standing_ = Standing::kKeepUnasked;
  return KeptUnasked(relative);
}

// With -v: the file as written (the entry as tested), on standard output as tar -v has it.
void ExtractionRun::Name(const std::string& line) {
  if (!options_.verbose) return;
  std::lock_guard<std::mutex> lock(messages_);
  progress_.ClearLine();
  // Standard output that takes no more stops extract: the files under way are removed, and the
  // command tells why as it ends. Its reader gone (`| head`), test stops as well: nobody reads
  // what is left.
  const bool sent = WriteOutputText(EscapeControls(line) + "\n") && SendOutput();
  if (!sent && (output_ != nullptr || OutputReaderGone())) {
    StopRequest::AskFromWithin();
  }
}

// A failing status makes the entry failed, whatever `outcome` says. `replaced`: the file took
// the place of one from before the run.
void ExtractionRun::Done(int status, std::uint64_t bytes, Outcome outcome, BarMoves moves,
                         bool replaced) {
  if (status != kExitSuccess) outcome = Outcome::kFailed;
  if (outcome == Outcome::kDone && !replaced) {
    // The usual outcome takes no lock: threads that wait on a lock cost a round trip to the
    // server under Wine, where thousands of small entries a second would queue on it.
    ++done_;
    done_bytes_ += bytes;
  } else {
    std::lock_guard<std::mutex> lock(messages_);
    worst_ = std::max(worst_, status);
    if (replaced && outcome != Outcome::kFailed) ++counts_.replaced;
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
      case Outcome::kUnchanged:
        ++counts_.unchanged;
        break;
      case Outcome::kFailed:
        ++counts_.failed;
        break;
      case Outcome::kStopped:
        break;
    }
  }
  // An entry left by a stop was not done: the bar's last frame shows what was.
  if (outcome != Outcome::kStopped) {
    progress_.EntryDone(status == kExitSuccess && moves == BarMoves::kPerEntry ? bytes : 0);
  }
}

// Decodes within the budget; an entry refused for memory is tried once more alone, when no
// other entry holds memory. The claim stays with the decoded bytes until they are written.
std::int32_t ExtractionRun::Decode(const ArchiveEntryRecord& record, unsigned worker,
                                   DecodedEntry* decoded, std::optional<BudgetClaim>* claim) {
  StoredRoom* const room = &rooms_[worker % rooms_.size()];
  claim->emplace(budget_, record.size, BudgetShare::kBesideOthers);
  const std::int32_t result = archive_.Decode(record, decoded, room);
  if (StatusOfResult(result) != kExitNoMemory) return result;
  claim->reset();
  claim->emplace(budget_, record.size, BudgetShare::kAlone);
  return archive_.Decode(record, decoded, room);
}

// An entry the plug-in cannot hand over fails alone, before any memory is asked for it.
bool ExtractionRun::HandedOver(std::size_t index, const ArchiveEntryRecord& record) {
  const std::string why = WhyNotHandedOver(record);
  if (why.empty()) return true;
  Report(EntryLabel(index, record) + ": " + why);
  Done(kExitCannotRead, 0);
  return false;
}

void ExtractionRun::Check(std::size_t index, const ArchiveEntryRecord& record, unsigned worker) {
  const EntrySpans spans = archive_.Spans(record, options_.span_bytes);
  if (spans.Count() > 1) {
    CheckInSpans(index, record, spans);
    return;
  }
  if (!HandedOver(index, record)) return;
  DecodedEntry decoded;
  std::optional<BudgetClaim> claim;
  const std::int32_t result = Decode(record, worker, &decoded, &claim);
  if (result != kQdxSuccess) {
    Report(EntryLabel(index, record) + ": " + archive_.WhyNotDecoded(record, result));
  } else {
    Name(std::string(record.name) + ": OK");
  }
  Done(StatusOfResult(result), record.size);
}

// The spans decode on every decoder, ahead of this worker, which drops each in turn; the first
// that fails in order is told.
void ExtractionRun::CheckInSpans(std::size_t index, const ArchiveEntryRecord& record,
                                const EntrySpans& spans) {
  OrderedSpans ordered(archive_, spans, decoders_, budget_);
  while (ordered.NextNumber() < spans.Count()) {
    if (StopRequest::Flag()) return;
    const ArchiveEntryRecord span = spans.At(ordered.NextNumber());
    std::unique_ptr<DecodedSpan> decoded;
    const std::int32_t result = ordered.Next(&decoded);
    if (result != kQdxSuccess) {
      Report(EntryLabel(index, record) + ": " + archive_.WhyNotDecoded(record, span, result));
      Done(StatusOfResult(result), 0, Outcome::kDone, BarMoves::kPerSpan);
      return;
    }
    progress_.BytesDone(span.size);
  }
  Name(std::string(record.name) + ": OK");
  Done(kExitSuccess, record.size, Outcome::kDone, BarMoves::kPerSpan);
}

void ExtractionRun::Extract(std::size_t position, std::size_t index,
                            const ArchiveEntryRecord& record, unsigned worker) {
  const PlannedPath planned = plan_[position];
  std::string refusal;
  if (!planned.usable) refusal = "name would leave the output folder";
  if (refusal.empty()) refusal = output_->Refusal(planned.relative);
  if (!refusal.empty()) {
    Report(EntryLabel(index, record) + ": " + refusal);
    Done(kExitUsageOrIo, 0);
    return;
  }
  if (options_.earlier_files == EarlierFiles::kKeep && output_->HoldsEarlierFile(planned.relative)) {
    Kept(EntryLabel(index, record) + ": kept \"" + planned.relative +
           "\", which was there before (--skip-existing)");
    Done(kExitSuccess, 0, Outcome::kSkipped);
    return;
  }
  const EntrySpans spans = archive_.Spans(record, options_.span_bytes);
  if (spans.Count() > 1) {
    ExtractInSpans(index, record, planned, worker, spans);
    return;
  }
  if (!HandedOver(index, record)) return;
  // The bytes and their claim in one allocation, held until the file is written.
  struct Held {
    DecodedEntry bytes;
    std::optional<BudgetClaim> claim;
  };
  auto decoded = std::make_shared<Held>();
  const std::int32_t result = Decode(record, worker, &decoded->bytes, &decoded->claim);
  if (result != kQdxSuccess) {
    Report(EntryLabel(index, record) + ": " + archive_.WhyNotDecoded(record, result));
    Done(StatusOfResult(result), 0);
    return;
  }
  writer_.Post(worker, [this, decoded, index, &record, planned] {
    Guarded(index, record, [&] {
      WholeContents contents(decoded->bytes.Bytes(), decoded->bytes.Size());
      WriteFile(index, record, planned, contents, BarMoves::kPerEntry);
    });
  });
}

// The writer takes the file from the first span on, while the decoders decode the rest. Whoever
// gives the file up first says why: the worker for a span that does not decode, the writer for a
// file that cannot be written (the worker then stops); a stop leaves nothing either way.
void ExtractionRun::ExtractInSpans(std::size_t index, const ArchiveEntryRecord& record,
                                  const PlannedPath& planned, unsigned worker,
                                  const EntrySpans& spans) {
  auto handoff = std::make_shared<SpanHandoff>();
  writer_.Post(worker, [this, handoff, index, &record, planned] {
    Guarded(index, record,
            [&] { WriteFile(index, record, planned, *handoff, BarMoves::kPerSpan); });
    handoff->Close();
  });
  const GiveUpUnlessFinished unfinished(*handoff);
  OrderedSpans ordered(archive_, spans, decoders_, budget_);
  while (ordered.NextNumber() < spans.Count()) {
    if (StopRequest::Flag()) return;
    const ArchiveEntryRecord span = spans.At(ordered.NextNumber());
    std::unique_ptr<DecodedSpan> decoded;
    const std::int32_t result = ordered.Next(&decoded);
    if (result != kQdxSuccess) {
      if (!handoff->GiveUp()) return;
      Report(EntryLabel(index, record) + ": " + archive_.WhyNotDecoded(record, span, result));
      Done(StatusOfResult(result), 0, Outcome::kDone, BarMoves::kPerSpan);
      return;
    }
    progress_.BytesDone(span.size);
    if (!handoff->Pass(std::move(decoded))) return;
  }
  handoff->Finish();
}

// A template, not a std::function: making one could itself fail for memory, outside the try.
template <typename Work>
void ExtractionRun::Guarded(std::size_t index, const ArchiveEntryRecord& record,
                            const Work& work) {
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

void ExtractionRun::WriteFile(std::size_t index, const ArchiveEntryRecord& record,
                              const PlannedPath& planned, FileContents& contents,
                              BarMoves moves) {
  const WriteAnswer answer = output_->Write(planned.relative, contents, this);
  const std::uint64_t size = record.size;
  // Only a message needs the label: a written file costs no string.
  const auto label = [&] { return EntryLabel(index, record) + ": "; };
  switch (answer.outcome) {
    case WriteOutcome::kWritten:
      Name(planned.relative);
      // The plan's own renames were told before the run began.
      Done(kExitSuccess, size, IsRenamed(planned) ? Outcome::kRenamed : Outcome::kDone, moves,
           answer.replaced);
      return;
    case WriteOutcome::kRenamed:
      Notice(label() + "written as \"" + answer.relative + "\": " + answer.reason);
      Name(answer.relative);
      Done(kExitSuccess, size, Outcome::kRenamed, moves);
      return;
    case WriteOutcome::kSkipped:
      Kept(label() + answer.reason +
           (options_.earlier_files == EarlierFiles::kKeep ? " (--skip-existing)"
                                                          : ", and differs from its entry"));
      Done(kExitSuccess, 0, Outcome::kSkipped);
      return;
    case WriteOutcome::kUnchanged:
      // Decoded and held against the file, as a written one would be: the bar counts its bytes.
      Done(kExitSuccess, size, Outcome::kUnchanged, moves);
      return;
    case WriteOutcome::kStopped:
      Done(kExitSuccess, 0, Outcome::kStopped);  // the stop's own status counts
      return;
    case WriteOutcome::kAbandoned:
      return;  // the worker that could not decode the rest counts the entry
    case WriteOutcome::kRefused:
    case WriteOutcome::kFailed:
      break;
  }
  // The first "no space" stops the run; the files in flight then fail alike, unreported.
  if (answer.no_space) {
    if (!no_space_.exchange(true)) {
      Report(label() + answer.reason + "; the run stops here");
      StopRequest::AskFromWithin();
    }
    Done(kExitUsageOrIo, 0);
    return;
  }
  Report(label() + answer.reason);
  Done(kExitUsageOrIo, 0);
}

}  // namespace host
