#include <cinttypes>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>

#include "tools/psarc-host/archive.h"
#include "tools/psarc-host/commands.h"
#include "tools/psarc-host/console.h"
#include "tools/psarc-host/display_text.h"
#include "tools/psarc-host/exit_status.h"
#include "tools/psarc-host/name_mapping.h"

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

// Names are bytes; JSON holds text. A name that is no UTF-8 is given as "name" with each bad
// byte replaced by U+FFFD, and exactly as its bytes in "name_hex".
void PrintJson(const Archive& archive) {
  nlohmann::json entries = nlohmann::json::array();
  for (std::size_t i = 0; i < archive.Records().size(); ++i) {
    const ArchiveEntryRecord& record = archive.Records()[i];
    const std::string name = record.name;
    nlohmann::json entry = {{"index", i},
                            {"name", name},
                            {"size", record.size},
                            {"stored_size", record.stored_size},
                            {"data_offset", record.data_offset},
                            {"first_block", record.first_block}};
    if (!IsUtf8(name)) entry["name_hex"] = Hex(name);
    entries.push_back(std::move(entry));
  }
  const nlohmann::json document = {{"archive", archive.Path()}, {"entries", std::move(entries)}};
  const std::string text =
      document.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
  std::fwrite(text.data(), 1, text.size(), stdout);
}

}  // namespace

int RunList(const PluginModule& plugin, const std::string& path, ListFormat format) {
  Archive archive(plugin, path);
  const int status = archive.Open();
  if (status != kExitSuccess) return status;
  if (format == ListFormat::kJson) {
    PrintJson(archive);
    return std::fflush(stdout) == 0 ? kExitSuccess : kExitUsageOrIo;
  }
  // Names go out through the console's own text path; a terminal is shown no control
  // characters, and a tab-separated name keeps its line and its fields.
  const bool terminal = IsTerminal(Stream::kOut);
  std::string text;
  char numbers[96];
  if (format == ListFormat::kTable) {
    std::snprintf(numbers, sizeof numbers, "%6s  %12s  %12s  ", "index", "size", "stored");
    text += numbers;
    text += "name\n";
  }
  bool written = true;
  for (std::size_t i = 0; i < archive.Records().size(); ++i) {
    const ArchiveEntryRecord& record = archive.Records()[i];
    if (format == ListFormat::kTsv) {
      std::snprintf(numbers, sizeof numbers, "%zu\t%" PRIu64 "\t%" PRIu64 "\t%" PRIu64 "\t%" PRIu32 "\t",
                    i, record.size, record.stored_size, record.data_offset, record.first_block);
      const std::string field = EscapeTsvField(record.name);
      text += numbers;
      text += terminal ? EscapeControls(field) : field;
    } else {
      std::snprintf(numbers, sizeof numbers, "%6zu  %12" PRIu64 "  %12" PRIu64 "  ", i,
                    record.size, record.stored_size);
      text += numbers;
      text += EscapeControls(record.name);
    }
    text += '\n';
    // Written in pieces: a listing of millions of entries is not held twice.
    if (text.size() >= 64 * 1024) {
      written = WriteText(Stream::kOut, text) && written;
      text.clear();
    }
  }
  written = WriteText(Stream::kOut, text) && written;
  return written && std::fflush(stdout) == 0 ? kExitSuccess : kExitUsageOrIo;
}

}  // namespace host
