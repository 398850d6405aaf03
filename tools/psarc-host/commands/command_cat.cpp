#include "tools/psarc-host/archive/archive.h"
#include "tools/psarc-host/archive/entry_limit.h"
#include "tools/psarc-host/commands/commands.h"
#include "tools/psarc-host/console/exit_status.h"
#include "tools/psarc-host/console/standard_output.h"
#include "tools/psarc-host/selection/entry_selection.h"

namespace host {

int RunCat(const PluginModule& plugin, const std::string& path, const std::string& wanted) {
  Archive archive(plugin, path);
  const int status = archive.Open();
  if (status != kExitSuccess) return status;
  const auto& records = archive.Records();
  const std::size_t index = FindEntry(records, wanted);
  if (index >= records.size()) {
    PrintFailure(path, "no entry " + wanted);
    return kExitUsageOrIo;
  }
  const std::string too_large = WhyNotHandedOver(records[index]);
  if (!too_large.empty()) {
    PrintFailure(path, "entry " + wanted + ": " + too_large);
    return kExitCannotRead;
  }
  DecodedEntry decoded;
  const std::int32_t result = archive.Decode(records[index], &decoded);
  if (result != kQdxSuccess) {
    PrintFailure(path, "entry " + wanted + ": " + DescribeResult(result));
    return StatusOfResult(result);
  }
  WriteOutputBytes(decoded.Bytes(), static_cast<std::size_t>(decoded.Size()));
  return FinishOutput(kExitSuccess);
}

}  // namespace host
