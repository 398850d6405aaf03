/*
 * Writes the bytes of one archive entry to standard output. CatCommand holds the two operands the
 * parser fills in and hands them to CatEntry, which opens the archive, looks the entry up and has
 * an EntryReader pass decoded spans to a ToStandardOutput sink. Once the bytes are out,
 * OthersOfTheName checks whether the same name also fits later entries, so that the user learns
 * how to reach them.
 */
#include <memory>
#include <string>
#include <vector>

#include "tools/common/archive/archive.h"
#include "tools/common/console/exit_status.h"
#include "tools/common/system/freed_memory.h"
#include "tools/common/system/processor_count.h"
#include "tools/psarc-host/commands/commands.h"
#include "tools/psarc-host/commands/open_failure_report.h"
#include "tools/psarc-host/console/messages.h"
#include "tools/psarc-host/console/standard_output.h"
#include "tools/psarc-host/run/entry_reader.h"
#include "tools/psarc-host/run/memory_budget.h"
#include "tools/psarc-host/run/span_decoders.h"
#include "tools/psarc-host/selection/entry_selection.h"

namespace host {
namespace {

// "#7" or "#7, #9": the later entries that a name given to cat also names; empty for none, and
// for "#N", which names one entry.
std::string OthersOfTheName(RecordList records, std::size_t first, const std::string& wanted) {
  if (wanted.empty() || wanted[0] == '#') return std::string();
  std::string others;
  // Each pass searches only the records after the last match, so `found` counts from `from` and
  // not from the start. With first = 2 and further matches at 7 and 9, the search from 3 finds 4
  // and adds #7, then the search from 8 finds 1 and adds #9.
  for (std::size_t from = first + 1; from < records.size();) {
    const RecordList rest(records.begin() + from, records.size() - from);
    const std::size_t found = FindEntry(rest, wanted);
    if (found >= rest.size()) break;
    others += (others.empty() ? "#" : ", #") + std::to_string(from + found);
    from += found + 1;
  }
  return others;
}

// cat's sink: each span to standard output as it comes, while the decoders decode the next
// ones ahead.
class ToStandardOutput final : public SpanSink {
 public:
  // The sink owns the span, so its memory is released on return, once the bytes are written. The
  // result tells the reader whether to go on; a refusal comes back to CatEntry as kRefused.
  bool Take(std::unique_ptr<DecodedSpan> span, const ArchiveEntryRecord& record) override {
    static_cast<void>(record);
    return WriteOutputBytes(span->bytes.Bytes(), static_cast<std::size_t>(span->bytes.Size()));
  }
};

class CatCommand final : public Command {
 public:
  explicit CatCommand(CLI::App* command) : Command(command) {
    command->add_option("ARCHIVE", archive_, "the archive")->type_name("")->required();
    command->add_option("ENTRY", entry_,
                        "a listed name, #N for the entry at index N, or ./ and a name that begins with #")
        ->required()
        ->type_name("");
  }
  int Run(const PluginModule& plugin) override { return CatEntry(plugin, archive_, entry_); }

 private:
  std::string archive_;
  std::string entry_;
};

}  // namespace

std::unique_ptr<Command> CatCommandOn(CommandLine& line) {
  return std::make_unique<CatCommand>(
      line.AddCommand("cat", "write one entry's bytes to standard output", "cat ARCHIVE ENTRY"));
}

int CatEntry(const PluginModule& plugin, const std::string& path, const std::string& wanted,
           std::uint64_t span_bytes) {
  KeepFreedMemoryForReuse();
  Archive archive(plugin, path);
  const OpenFailure failure = archive.Open();
  if (failure.Failed()) return ReportOpenFailure(path, failure);
  const auto& records = archive.Records();
  const std::size_t index = FindEntry(records, wanted);
  // FindEntry reports no match with an index at or past the end, so this test must come before
  // records[index] is used.
  if (index >= records.size()) {
    PrintFailure(path, "no entry " + wanted);
    return kExitUsageOrIo;
  }
  MemoryBudget budget(MemoryBudget::ForThisProcess());
  // The decoders start only for an entry of several spans.
  SpanDecoders decoders(ProcessorCount());
  const EntryReader reader(archive, decoders, budget, span_bytes);
  ToStandardOutput sink;
  StoredRoom room;
  const EntryFailure read = reader.Read(records[index], sink, &room);
  switch (read.kind) {
    case EntryFailure::Kind::kNone:
    case EntryFailure::Kind::kRefused:  // standard output takes no more: its end tells why
      break;
    case EntryFailure::Kind::kNotHandedOver:
      PrintFailure(path, "entry " + wanted + ": " + read.Why(archive, records[index]));
      return read.Status();
    // Earlier spans of the entry may already have gone to standard output, so it is finished here
    // before the status is returned.
    case EntryFailure::Kind::kNotDecoded:
      PrintFailure(path, "entry " + wanted + ": " + read.Why(archive, records[index]));
      return FinishOutput(read.Status());
    case EntryFailure::Kind::kStopped:
      return FinishOutput(kExitInterrupted);
  }
  // The status is settled before the search for other entries: a name that fits several is told on
  // the way out but does not make the run a failure.
  const int written = FinishOutput(kExitSuccess);
  const std::string others = OthersOfTheName(records, index, wanted);
  if (!others.empty()) {
    PrintFailure(path, "\"" + wanted + "\" names more than one entry: wrote the first, #" +
                           std::to_string(index) + "; give " + others + " for the others");
  }
  return written;
}

}  // namespace host
