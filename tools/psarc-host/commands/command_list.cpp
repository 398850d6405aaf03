#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tools/common/archive/archive.h"
#include "tools/common/console/console.h"
#include "tools/common/console/display_text.h"
#include "tools/common/console/exit_status.h"
#include "tools/common/console/size_text.h"
#include "tools/common/console/utf8.h"
#include "tools/psarc-host/commands/commands.h"
#include "tools/psarc-host/commands/open_failure_report.h"
#include "tools/psarc-host/console/messages.h"
#include "tools/psarc-host/console/standard_output.h"
#include "tools/psarc-host/selection/entry_selection.h"

namespace host {
namespace {

std::string Hex(const std::string& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (unsigned char c : bytes) {
    hex += kDigits[c >> 4];
    hex += kDigits[c & 0x0F];
  }
  return hex;
}

// A string as JSON text, quoted and escaped; bytes that are no UTF-8 become U+FFFD.
std::string JsonString(const std::string& text) {
  return nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// Names are bytes; JSON holds text. A name that is no UTF-8 is given as "name" with each bad
// byte replaced by U+FFFD, and exactly as its bytes in "name_hex". The document is written
// entry by entry, laid out as a two-space indented dump with its keys in order would be: a
// listing of millions of entries is never held whole as a document.
bool PrintJson(const Archive& archive, const std::vector<std::size_t>& selected) {
  std::string text = "{\n  \"archive\": " + JsonString(archive.Path()) + ",\n  \"entries\": [";
  for (std::size_t position = 0; position < selected.size(); ++position) {
    const std::size_t i = selected[position];
    const ArchiveEntryRecord& record = archive.Records()[i];
    const std::string name = record.name;
    text += position == 0 ? "\n" : ",\n";
    text += "    {\n      \"data_offset\": " + std::to_string(record.data_offset) +
            ",\n      \"first_block\": " + std::to_string(record.first_block) +
            ",\n      \"index\": " + std::to_string(i) +
            ",\n      \"name\": " + JsonString(name);
    if (!IsUtf8(name)) text += ",\n      \"name_hex\": \"" + Hex(name) + "\"";
    text += ",\n      \"size\": " + std::to_string(record.size) +
            ",\n      \"stored_size\": " + std::to_string(record.stored_size) + "\n    }";
    if (text.size() >= 64 * 1024) {
      if (!WriteOutputBytes(text.data(), text.size())) return false;
      text.clear();
    }
  }
  text += selected.empty() ? "]\n}\n" : "\n  ]\n}\n";
  return WriteOutputBytes(text.data(), text.size());
}

// "1234" or, for people, "1.2K"; right-aligned in the table's columns either way.
std::string SizeText(std::uint64_t bytes, bool human) {
  return human ? HumanSize(bytes) : std::to_string(bytes);
}

class ListCommand final : public Command {
 public:
  ListCommand(CommandLine& line, CLI::App* command) : Command(command) {
    CLI::App& program = line.Program();
    command->add_option("ARCHIVE", options_.archive, "the archive")->type_name("")->required();
    command->add_option("PATTERN", options_.patterns, "entries to list, as extract selects them")
        ->type_name("");
    CLI::Option* tsv =
        program.add_flag("--tsv", tsv_,
                         "tab-separated: index, size, stored_size, data_offset, first_block, name")
            ->group("Options of list");
    CLI::Option* json =
        program.add_flag("--json", json_,
                         "one JSON document; a name that is no UTF-8 also comes as its bytes in name_hex")
            ->group("Options of list");
    CLI::Option* header =
        program.add_flag("--header", options_.header, "with --tsv: a first row naming the fields")
            ->group("Options of list");
    CLI::Option* human = program.add_flag("-h,--human-readable", options_.human_sizes,
                                          "sizes in the table as 1.5K, 23M, 4.0G")
                             ->group("Options of list");
    for (CLI::Option* option : {tsv, header, json, human}) line.TakenBy(option, {command});
  }

  bool Check() override {
    if (json_ && tsv_) {
      PrintMessage("list takes --tsv or --json, not both");
      return false;
    }
    if (options_.human_sizes && (json_ || tsv_)) {
      PrintMessage("-h is for the table; --tsv and --json give exact sizes");
      return false;
    }
    if (options_.header && !tsv_) {
      PrintMessage("--header is for --tsv");
      return false;
    }
    options_.format = json_ ? ListFormat::kJson : tsv_ ? ListFormat::kTsv : ListFormat::kTable;
    return true;
  }

  int Run(const PluginModule& plugin) override { return RunList(plugin, options_); }

 private:
  ListOptions options_;
  bool tsv_ = false;
  bool json_ = false;
};

}  // namespace

std::unique_ptr<Command> ListCommandOn(CommandLine& line) {
  CLI::App* command = line.AddCommand(
      "list", "list the entries of ARCHIVE (those a PATTERN selects, if any), then their totals",
      "list [--tsv [--header] | --json | -h] ARCHIVE [PATTERN...]");
  return std::make_unique<ListCommand>(line, command);
}

int RunList(const PluginModule& plugin, const ListOptions& options) {
  Archive archive(plugin, options.archive);
  const OpenFailure failure = archive.Open();
  if (failure.Failed()) return ReportOpenFailure(options.archive, failure);
  // The table shows what extract writes, the names block only when named; --tsv and --json
  // give the listing whole, as scripts count its indices.
  const Selection selection =
      SelectEntries(archive.Records(), options.patterns,
                    options.format == ListFormat::kTable ? NamesBlock::kLeftOut : NamesBlock::kListed);
  for (const std::string& pattern : selection.unused) {
    PrintFailure(options.archive, "pattern \"" + pattern + "\" selects no entry");
  }
  const int worst = selection.unused.empty() ? kExitSuccess : kExitUsageOrIo;
  // An archive cut short is listed whole, then told once, as what is wrong with it as a whole.
  const std::string cut_short = archive.CutShortText();
  const auto finish = [&](int status) {
    if (cut_short.empty()) return FinishOutput(status);
    status = FinishOutput(std::max(status, int{kExitCannotRead}));
    PrintFailure(options.archive, cut_short);
    return status;
  };
  if (options.format == ListFormat::kJson) {
    return finish(PrintJson(archive, selection.entries) ? worst : kExitUsageOrIo);
  }
  // Names go out through the console's own text path; a terminal is shown no control
  // characters, and a tab-separated name keeps its line and its fields.
  const bool terminal = IsTerminal(Stream::kOut);
  const bool table = options.format == ListFormat::kTable;
  std::string text;
  char numbers[96];
  if (table) {
    std::snprintf(numbers, sizeof numbers, "%6s  %12s  %12s  ", "index", "size", "stored");
    text += numbers;
    text += "name\n";
  } else if (options.header) {
    text += "index\tsize\tstored_size\tdata_offset\tfirst_block\tname\n";
  }
  std::uint64_t total_size = 0;
  std::uint64_t total_stored = 0;
  for (std::size_t i : selection.entries) {
    const ArchiveEntryRecord& record = archive.Records()[i];
    total_size += record.size;
    total_stored += record.stored_size;
    if (!table) {
      std::snprintf(numbers, sizeof numbers, "%zu\t%" PRIu64 "\t%" PRIu64 "\t%" PRIu64 "\t%" PRIu32 "\t",
                    i, record.size, record.stored_size, record.data_offset, record.first_block);
      const std::string field = EscapeTsvField(record.name);
      text += numbers;
      text += terminal ? EscapeControls(field) : field;
    } else {
      std::snprintf(numbers, sizeof numbers, "%6zu  %12s  %12s  ", i,
                    SizeText(record.size, options.human_sizes).c_str(),
                    SizeText(record.stored_size, options.human_sizes).c_str());
      text += numbers;
      text += EscapeControls(record.name);
    }
    text += '\n';
    // Written in pieces: a listing of millions of entries is not held twice.
    if (text.size() >= 64 * 1024) {
      // Nothing more goes out once a write has failed.
      if (!WriteOutputText(text)) return finish(kExitUsageOrIo);
      text.clear();
    }
  }
  if (table) {
    const std::size_t count = selection.entries.size();
    std::snprintf(numbers, sizeof numbers, "%6s  %12s  %12s  %zu %s", "total",
                  SizeText(total_size, options.human_sizes).c_str(),
                  SizeText(total_stored, options.human_sizes).c_str(), count,
                  count == 1 ? "entry" : "entries");
    text += numbers;
    const std::string ratio = PercentText(total_stored, total_size);
    if (!ratio.empty()) text += ", stored in " + ratio + " of their size";
    text += '\n';
  }
  WriteOutputText(text);
  return finish(worst);
}

}  // namespace host
