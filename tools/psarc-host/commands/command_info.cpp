/*
 * Prints facts about the plug-in, about one archive, or about the program's version. InfoCommand
 * chooses between RunInfo, when no archive is given, and RunArchiveInfo, which joins HeaderFacts
 * and SizeFacts into one text. RunVersion stands apart from the command and also works without a
 * loaded plug-in. The plug-in's texts and the archive's path go through EscapeControls before they
 * join the output, and the three Run functions end in FinishOutput.
 */
#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "tools/common/archive/archive.h"
#include "tools/common/archive/archive_header.h"
#include "tools/common/console/display_text.h"
#include "tools/common/console/exit_status.h"
#include "tools/common/console/size_text.h"
#include "tools/common/options/version.h"
#include "tools/psarc-host/commands/commands.h"
#include "tools/psarc-host/commands/open_failure_report.h"
#include "tools/psarc-host/console/messages.h"
#include "tools/psarc-host/console/standard_output.h"

namespace host {

int RunInfo(const PluginModule& plugin) {
  // Zeroed first, so that a field the plug-in leaves alone reads as 0 or as an empty text.
  PluginInfoRecord info{};
  plugin.get_plugin_info(&info);
  // Each field of the record under its own name, in the record's order; the texts bounded by
  // their fields in case one lacks its terminator.
  const auto text = [](const char* field, std::size_t width) {
    return EscapeControls(std::string(field, strnlen(field, width)));
  };
  std::string facts = "value_a: " + std::to_string(info.value_a) +
                      "\nvalue_b: " + std::to_string(info.value_b) +
                      "\nname: " + text(info.name, sizeof info.name) +
                      "\nauthor: " + text(info.author, sizeof info.author) +
                      "\nversion: " + text(info.version, sizeof info.version) +
                      "\npattern_count_1: " + std::to_string(info.pattern_count_1) +
                      "\npattern_count_2: " + std::to_string(info.pattern_count_2) + "\n";
  const std::int32_t counts[] = {info.pattern_count_1, info.pattern_count_2};
  // Kinds count from 1 and the array from 0, so kind 2 reads counts[1]. A count of zero or less
  // lists nothing for its kind.
  for (std::int32_t kind = 1; kind <= 2; ++kind) {
    for (std::int32_t index = 0; index < counts[kind - 1]; ++index) {
      std::int32_t description_length = 0;
      std::int32_t pattern_length = 0;
      // The first of two calls: with null buffers it asks only for the two lengths. A pattern
      // whose lengths are not given is left out and the listing goes on.
      if (plugin.get_supported_ext(kind, index, nullptr, &description_length, nullptr,
                                   &pattern_length) != kQdxSuccess) {
        continue;
      }
      // One byte more than the reported length leaves room for a terminator: a length of 5 makes a
      // buffer of 6, and 6 is the capacity passed to the second call. The zero fill makes a buffer
      // that is not written to read as an empty text.
      std::vector<char> description(static_cast<std::size_t>(description_length) + 1, '\0');
      std::vector<char> pattern(static_cast<std::size_t>(pattern_length) + 1, '\0');
      description_length += 1;
      pattern_length += 1;
      plugin.get_supported_ext(kind, index, description.data(), &description_length, pattern.data(),
                               &pattern_length);
      facts += "pattern (kind " + std::to_string(kind) + "): " +
               EscapeControls(description.data()) + "\t" + EscapeControls(pattern.data()) + "\n";
    }
  }
  WriteOutputText(facts);
  return FinishOutput(kExitSuccess);
}

namespace {

// Also takes a masked flag word: any value but 0 converts to true.
const char* YesNo(bool value) { return value ? "yes" : "no"; }

std::string HeaderFacts(const ArchiveHeader& header) {
  char text[512];
  const std::uint32_t flags = header.archive_flags;
  // snprintf stops at the end of the buffer and cuts what does not fit, so facts added here may
  // need a larger one.
  std::snprintf(text, sizeof text,
                "format version: %s\ncompression: %s\nblock size: %" PRIu32 "\n"
                "table of contents: %" PRIu32 " entries of %" PRIu32 " bytes, toc_length %" PRIu32 "\n"
                "archive flags: %" PRIu32 "\n  ignore case: %s\n  absolute names: %s\n"
                "  encrypted table of contents: %s\n",
                FormatVersionText(header.format_version).c_str(), CompressionText(header).c_str(),
                header.block_size, header.toc_entry_count, header.toc_entry_size,
                header.toc_length, flags, YesNo(flags & psarc::kArchiveFlagIgnoreCase),
                YesNo(flags & psarc::kArchiveFlagAbsoluteNames),
                YesNo(flags & psarc::kArchiveFlagEncryptedToc));
  return text;
}

std::string SizeFacts(RecordList records) {
  std::uint64_t size = 0;
  std::uint64_t stored = 0;
  for (const ArchiveEntryRecord& record : records) {
    size += record.size;
    stored += record.stored_size;
  }
  // The stored bytes as a share of the unpacked ones: 250 of 1000 is a quarter. Where PercentText
  // returns an empty text, the brackets are left out with it.
  const std::string ratio = PercentText(stored, size);
  const std::string share = ratio.empty() ? "" : " (" + ratio + " of the size)";
  char text[160];
  std::snprintf(text, sizeof text,
                "entries: %zu\nsize: %" PRIu64 " bytes\nstored size: %" PRIu64 " bytes%s\n",
                records.size(), size, stored, share.c_str());
  return text;
}

}  // namespace

int RunArchiveInfo(const PluginModule& plugin, const std::string& path) {
  Archive archive(plugin, path);
  // A failure is told here but does not end the function: the status decides further down which
  // facts are added and is returned at the end.
  const int status = ReportOpenFailure(path, archive.Open());
  std::string facts;
  // What the header says is worth showing even when the plug-in does not take the archive.
  if (archive.Header().is_psarc) {
    facts = "archive: " + EscapeControls(path) + "\nfile size: " +
            std::to_string(archive.FileLength()) + " bytes\n" + HeaderFacts(archive.Header());
  }
  // The entries are summed up only after a successful Open; the header's facts above do not depend
  // on it.
  if (status == kExitSuccess) facts += SizeFacts(archive.Records());
  const std::string cut_short = archive.CutShortText();
  if (status == kExitSuccess && !cut_short.empty()) facts += cut_short + "\n";
  WriteOutputText(facts);
  // An archive that is cut short gives at least kExitCannotRead, even when it opened without
  // failure; a higher status stays as it is. int{} gives std::max two arguments of one type.
  return FinishOutput(cut_short.empty() ? status : std::max(status, int{kExitCannotRead}));
}

namespace {

class InfoCommand final : public Command {
 public:
  explicit InfoCommand(CLI::App* command) : Command(command) {
    // Not required, unlike cat's ARCHIVE: left out, it leaves archive_ empty, which Run takes as
    // the request for the plug-in's record.
    command->add_option("ARCHIVE", archive_, "the archive")->type_name("");
  }
  int Run(const PluginModule& plugin) override {
    return archive_.empty() ? RunInfo(plugin) : RunArchiveInfo(plugin, archive_);
  }

 private:
  std::string archive_;
};

}  // namespace

std::unique_ptr<Command> InfoCommandOn(CommandLine& line) {
  return std::make_unique<InfoCommand>(line.AddCommand(
      "info", "the archive's header and sizes; with no ARCHIVE, the plug-in's info record",
      "info [ARCHIVE]"));
}

// `plugin` may be null, and load_error then says why. The host's own version is written before
// that is checked, so it is shown either way.
int RunVersion(const PluginModule* plugin, const std::string& load_error) {
  WriteOutputText(std::string("psarc-host ") + kToolsVersion + "\n");
  if (plugin == nullptr) {
    // Sends the version line out before the message, so that the two keep their order where both
    // streams end at the same terminal.
    std::fflush(stdout);
    PrintMessage("the plug-in cannot be loaded: " + load_error);
    return FinishOutput(kExitUsageOrIo);
  }
  PluginInfoRecord info{};
  plugin->get_plugin_info(&info);
  // The record's texts are the plug-in's; bound them in case one lacks its terminator.
  const std::string name(info.name, strnlen(info.name, sizeof info.name));
  const std::string version(info.version, strnlen(info.version, sizeof info.version));
  WriteOutputText("plug-in: " + EscapeControls(name) + " " + EscapeControls(version) + "\n");
  return FinishOutput(kExitSuccess);
}

}  // namespace host
