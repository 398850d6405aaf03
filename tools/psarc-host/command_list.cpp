#include <cinttypes>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>

#include "tools/psarc-host/archive.h"
#include "tools/psarc-host/commands.h"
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
  if (format == ListFormat::kTable) {
    std::printf("%6s  %12s  %12s  %s\n", "index", "size", "stored", "name");
  }
  for (std::size_t i = 0; i < archive.Records().size(); ++i) {
    const ArchiveEntryRecord& record = archive.Records()[i];
    if (format == ListFormat::kTsv) {
      std::printf("%zu\t%" PRIu64 "\t%" PRIu64 "\t%" PRIu64 "\t%" PRIu32 "\t%s\n", i, record.size,
                  record.stored_size, record.data_offset, record.first_block, record.name);
    } else {
      std::printf("%6zu  %12" PRIu64 "  %12" PRIu64 "  %s\n", i, record.size, record.stored_size,
                  record.name);
    }
  }
  return std::fflush(stdout) == 0 ? kExitSuccess : kExitUsageOrIo;
}

}  // namespace host
