#include <cinttypes>
#include <cstdio>
#include <string>
#include <vector>

#include "tools/psarc-host/archive/archive.h"
#include "tools/psarc-host/archive/archive_header.h"
#include "tools/psarc-host/commands/commands.h"
#include "tools/psarc-host/commands/version.h"
#include "tools/psarc-host/console/console.h"
#include "tools/psarc-host/console/display_text.h"
#include "tools/psarc-host/console/exit_status.h"
#include "tools/psarc-host/console/size_text.h"
#include "tools/psarc-host/console/standard_output.h"

namespace host {

int RunInfo(const PluginModule& plugin) {
  PluginInfoRecord info{};
  plugin.get_plugin_info(&info);
  std::printf("name: %s\nauthor: %s\nversion: %s\nvalue_a: %" PRId32 "\nvalue_b: %" PRId32 "\n",
              info.name, info.author, info.version, info.value_a, info.value_b);
  const std::int32_t counts[] = {info.pattern_count_1, info.pattern_count_2};
  for (std::int32_t kind = 1; kind <= 2; ++kind) {
    for (std::int32_t index = 0; index < counts[kind - 1]; ++index) {
      std::int32_t description_length = 0;
      std::int32_t pattern_length = 0;
      if (plugin.get_supported_ext(kind, index, nullptr, &description_length, nullptr,
                                   &pattern_length) != kQdxSuccess) {
        continue;
      }
      std::vector<char> description(static_cast<std::size_t>(description_length) + 1, '\0');
      std::vector<char> pattern(static_cast<std::size_t>(pattern_length) + 1, '\0');
      description_length += 1;
      pattern_length += 1;
      plugin.get_supported_ext(kind, index, description.data(), &description_length, pattern.data(),
                               &pattern_length);
      std::printf("pattern (kind %" PRId32 "): %s\t%s\n", kind, description.data(), pattern.data());
    }
  }
  return kExitSuccess;
}

namespace {

const char* YesNo(bool value) { return value ? "yes" : "no"; }

std::string HeaderFacts(const ArchiveHeader& header) {
  char text[512];
  const std::uint32_t flags = header.archive_flags;
  std::snprintf(text, sizeof text,
                "format version: %s\ncompression: %s\nblock size: %" PRIu32 "\n"
                "table of contents: %" PRIu32 " entries of %" PRIu32 " bytes, toc_length %" PRIu32 "\n"
                "archive flags: %" PRIu32 "\n  ignore case: %s\n  absolute names: %s\n"
                "  encrypted table of contents: %s\n",
                FormatVersionText(header.format_version).c_str(), CompressionText(header).c_str(),
                header.block_size, header.toc_entry_count, header.toc_entry_size,
                header.toc_length, flags, YesNo(flags & kFlagIgnoreCase),
                YesNo(flags & kFlagAbsoluteNames), YesNo(flags & kFlagEncryptedToc));
  return text;
}

std::string SizeFacts(RecordList records) {
  std::uint64_t size = 0;
  std::uint64_t stored = 0;
  for (const ArchiveEntryRecord& record : records) {
    size += record.size;
    stored += record.stored_size;
  }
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
  const int status = archive.Open();
  std::string facts;
  // What the header says is worth showing even when the plug-in does not take the archive.
  if (archive.Header().is_psarc) {
    facts = "archive: " + EscapeControls(path) + "\n" + HeaderFacts(archive.Header());
  }
  if (status == kExitSuccess) facts += SizeFacts(archive.Records());
  WriteOutputText(facts);
  return FinishOutput(status);
}

int RunVersion(const PluginModule* plugin, const std::string& load_error) {
  std::printf("psarc-host %s\n", kHostVersion);
  if (plugin == nullptr) {
    std::fflush(stdout);
    WriteText(Stream::kErr,
              "psarc-host: the plug-in cannot be loaded: " + EscapeControls(load_error) + "\n");
    return kExitUsageOrIo;
  }
  PluginInfoRecord info{};
  plugin->get_plugin_info(&info);
  // The record's texts are the plug-in's; bound them in case one lacks its terminator.
  std::printf("plug-in: %.80s %.20s\n", info.name, info.version);
  return kExitSuccess;
}

}  // namespace host
