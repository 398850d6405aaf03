/*
 * Writes one entry's decoded bytes to standard output unchanged, while failures go through
 * PrintFailure.
 */
#include <cstdio>
#include <cstdlib>

#include "tools/psarc-host/archive.h"
#include "tools/psarc-host/commands.h"
#include "tools/psarc-host/exit_status.h"

namespace host {

int RunCat(const PluginModule& plugin, const std::string& path, const std::string& wanted) {
  Archive archive(plugin, path);
  const int status = archive.Open();
  if (status != kExitSuccess) return status;
  const auto& records = archive.Records();
  // One past the last index stands for "not found".
  std::size_t index = records.size();
  // '#' with anything after it is read as an index only and never tried as a name; a lone "#" is
  // matched as a name.
  if (wanted.size() > 1 && wanted[0] == '#') {
    char* end = nullptr;
    const unsigned long long number = std::strtoull(wanted.c_str() + 1, &end, 10);
    if (*end == '\0' && number < records.size()) index = static_cast<std::size_t>(number);
  } else {
    for (std::size_t i = 0; i < records.size(); ++i) {
      if (wanted == records[i].name) {
        index = i;
        break;
      }
    }
  }
  if (index >= records.size()) {
    PrintFailure(path, "no entry " + wanted);
    return kExitUsageOrIo;
  }
  DecodedEntry decoded;
  const std::int32_t result = archive.Decode(records[index], &decoded);
  if (result != kQdxSuccess) {
    PrintFailure(path, "entry " + wanted + ": " + DescribeResult(result));
    return StatusOfResult(result);
  }
  const auto size = static_cast<std::size_t>(decoded.Size());
  // An empty entry skips fwrite, and the flush brings out write errors that buffering would
  // otherwise hide from the exit status.
  const bool written = size == 0 || std::fwrite(decoded.Bytes(), 1, size, stdout) == size;
  return written && std::fflush(stdout) == 0 ? kExitSuccess : kExitUsageOrIo;
}

}  // namespace host
