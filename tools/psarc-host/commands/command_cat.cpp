#include <memory>
#include <string>
#include <vector>

#include "tools/common/archive/archive.h"
#include "tools/common/archive/entry_limit.h"
#include "tools/common/console/exit_status.h"
#include "tools/common/system/freed_memory.h"
#include "tools/common/system/processor_count.h"
#include "tools/psarc-host/commands/commands.h"
#include "tools/psarc-host/commands/open_failure_report.h"
#include "tools/psarc-host/console/messages.h"
#include "tools/psarc-host/console/standard_output.h"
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
  for (std::size_t from = first + 1; from < records.size();) {
    const RecordList rest(records.begin() + from, records.size() - from);
    const std::size_t found = FindEntry(rest, wanted);
    if (found >= rest.size()) break;
    others += (others.empty() ? "#" : ", #") + std::to_string(from + found);
    from += found + 1;
  }
  return others;
}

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
  if (index >= records.size()) {
    PrintFailure(path, "no entry " + wanted);
    return kExitUsageOrIo;
  }
  // A large entry goes out span by span in order, the next spans decoding on every processor while
  // one is written.
  const EntrySpans spans = archive.Spans(records[index], span_bytes);
  const std::string too_large = spans.Count() == 1 ? WhyNotHandedOver(records[index]) : "";
  if (!too_large.empty()) {
    PrintFailure(path, "entry " + wanted + ": " + too_large);
    return kExitCannotRead;
  }
  MemoryBudget budget(MemoryBudget::ForThisProcess());
  SpanDecoders decoders(spans.Count() > 1 ? ProcessorCount() : 0);
  OrderedSpans ordered(archive, spans, decoders, budget);
  while (ordered.NextNumber() < spans.Count()) {
    const ArchiveEntryRecord span = spans.At(ordered.NextNumber());
    std::unique_ptr<DecodedSpan> decoded;
    const std::int32_t result = ordered.Next(&decoded);
    if (result != kQdxSuccess) {
      PrintFailure(path, "entry " + wanted + ": " + archive.WhyNotDecoded(records[index], span, result));
      return FinishOutput(StatusOfResult(result));
    }
    if (!WriteOutputBytes(decoded->bytes.Bytes(), static_cast<std::size_t>(decoded->bytes.Size()))) {
      break;
    }
  }
  const int written = FinishOutput(kExitSuccess);
  const std::string others = OthersOfTheName(records, index, wanted);
  if (!others.empty()) {
    PrintFailure(path, "\"" + wanted + "\" names more than one entry: wrote the first, #" +
                           std::to_string(index) + "; give " + others + " for the others");
  }
  return written;
}

}  // namespace host
