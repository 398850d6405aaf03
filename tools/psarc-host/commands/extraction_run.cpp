#include "tools/psarc-host/commands/extraction_run.h"

#include <algorithm>
#include <exception>
#include <new>

#include "tools/common/console/display_text.h"
#include "tools/common/run/stop_request.h"
#include "tools/common/system/processor_count.h"
#include "tools/psarc-host/commands/span_handoff.h"
#include "tools/psarc-host/console/messages.h"
#include "tools/psarc-host/console/standard_output.h"

namespace host {

// An entry that goes whole is written from its one span once it is decoded, while the worker
// decodes the next entry. The spans of a large entry go to the writer one at a time, which
// takes the file from the first span on while the decoders decode the rest. Whoever gives the
// file up first says why: the worker for a span that does not decode, the writer for a file
// that cannot be written (the sink then takes no more); a stop leaves nothing either way.
class ExtractionRun::ToFile final : public SpanSink {
 public:
  ToFile(ExtractionRun& run, std::size_t index, const ArchiveEntryRecord& record,
         const PlannedPath& planned, unsigned worker)
      : run_(run), index_(index), record_(record), planned_(planned), worker_(worker) {}
  ToFile(const ToFile&) = delete;
  ToFile& operator=(const ToFile&) = delete;
  // The writer removes what it had begun when the worker leaves before every span was taken.
  ~ToFile() {
    if (handoff_ != nullptr) static_cast<void>(handoff_->GiveUp());
  }

  void Begin(std::size_t count) override {
    if (count < 2) return;
    handoff_ = std::make_shared<SpanHandoff>();
    ExtractionRun* const run = &run_;
    run_.writer_.Post(worker_, [run, handoff = handoff_, index = index_, record = &record_,
                                planned = planned_] {
      run->Guarded(index, *record, [&] {
        run->WriteFile(index, *record, planned, *handoff, BarMoves::kPerSpan);
      });
      handoff->Close();
    });
  }

  bool Take(std::unique_ptr<DecodedSpan> span, const ArchiveEntryRecord& record) override {
    if (handoff_ != nullptr) {
      run_.progress_.BytesDone(record.size);
      return handoff_->Pass(std::move(span));
    }
    std::shared_ptr<DecodedSpan> held(std::move(span));  // with its claim, until it is written
    ExtractionRun* const run = &run_;
    run_.writer_.Post(worker_, [run, held, index = index_, record = &record_,
                                planned = planned_] {
      run->Guarded(index, *record, [&] {
        WholeContents contents(held->bytes.Bytes(), held->bytes.Size());
        run->WriteFile(index, *record, planned, contents, BarMoves::kPerEntry);
      });
    });
    return true;
  }

  // Every span was taken.
  void Finish() {
    if (handoff_ != nullptr) handoff_->Finish();
  }
  // The rest will not come: true when the worker is the one to say why.
  bool GiveUp() { return handoff_ == nullptr || handoff_->GiveUp(); }

 private:
  ExtractionRun& run_;
  const std::size_t index_;
  const ArchiveEntryRecord& record_;
  const PlannedPath planned_;
  const unsigned worker_;
  std::shared_ptr<SpanHandoff> handoff_;  // for an entry of several spans
};

namespace {

// test's sink: the spans are dropped as they come; the bar moves with each of a large entry's.
class Dropped final : public SpanSink {
 public:
  explicit Dropped(ProgressBar& progress) : progress_(progress) {}

  void Begin(std::size_t count) override { per_span_ = count > 1; }
  bool Take(std::unique_ptr<DecodedSpan> span, const ArchiveEntryRecord& record) override {
    span.reset();
    if (per_span_) progress_.BytesDone(record.size);
    return true;
  }
  bool PerSpan() const { return per_span_; }

 private:
  ProgressBar& progress_;
  bool per_span_ = false;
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
      reader_(archive, decoders_, budget_, options.span_bytes),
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

void ExtractionRun::Failed(std::size_t index, const ArchiveEntryRecord& record,
                           const EntryFailure& failure) {
  Report(EntryLabel(index, record) + ": " + failure.Why(archive_, record));
  Done(failure.Status(), 0);
}

void ExtractionRun::Check(std::size_t index, const ArchiveEntryRecord& record, unsigned worker) {
  Dropped sink(progress_);
  const EntryFailure failure = reader_.Read(record, sink, Room(worker));
  if (failure.kind == EntryFailure::Kind::kStopped) return;
  if (failure.Failed()) {
    Failed(index, record, failure);
    return;
  }
  // The line is made only when it is shown: a string an entry is a heap call an entry, and under
  // Wine every heap call of the workers queues on one lock.
  if (options_.verbose) Name(std::string(record.name) + ": OK");
  Done(kExitSuccess, record.size, Outcome::kDone,
       sink.PerSpan() ? BarMoves::kPerSpan : BarMoves::kPerEntry);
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
  ToFile sink(*this, index, record, planned, worker);
  const EntryFailure failure = reader_.Read(record, sink, Room(worker));
  switch (failure.kind) {
    case EntryFailure::Kind::kNone:
      sink.Finish();
      return;
    case EntryFailure::Kind::kStopped:
    case EntryFailure::Kind::kRefused:  // the writer gave the file up and said why
      return;
    case EntryFailure::Kind::kNotHandedOver:
    case EntryFailure::Kind::kNotDecoded:
      break;
  }
  if (sink.GiveUp()) Failed(index, record, failure);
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
