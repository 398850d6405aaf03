/*
 * Builds the closing lines of a run as text from the outcome's counts and leaves the printing to
 * the caller.
 */
#include "tools/psarc-pack/pack_summary.h"

#include <cstdio>

#include "tools/common/console/size_text.h"

namespace archive_builder {
namespace {

// Only 1 takes the singular, so zero reads "0 files".
std::string Count(std::uint64_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

}  // namespace

std::string PackSummaryLine(const PackOutcome& outcome, double seconds) {
  char time[32];
  // snprintf cuts the text to fit `time`, so a huge duration is shortened and cannot overrun it.
  std::snprintf(time, sizeof time, "%.2f s", seconds);
  const std::string share = host::PercentText(outcome.bytes_stored, outcome.bytes_in);
  std::string like;
  if (outcome.like) {
    const RepackCounts& counts = outcome.repack;
    // One of two endings is chosen: any dropped entry gives "left out", otherwise the kept count
    // is told, even when it is 0.
    like = " (" + std::to_string(counts.unchanged) + " unchanged, " + std::to_string(counts.changed) +
           " changed, " + std::to_string(counts.added) + " added; " +
           (counts.dropped > 0
                ? Count(counts.dropped, "entry", "entries") + " without a file left out"
                : Count(counts.kept, "entry", "entries") + " without a file kept") +
           ")";
  }
  return Count(outcome.files, "file", "files") + " packed" + like + ", " +
         Count(outcome.bytes_in, "byte", "bytes") + " in, " +
         Count(outcome.bytes_stored, "byte", "bytes") + " stored" +
         (share.empty() ? "" : " (" + share + ")") + ", " + time;
}

std::string LinksLine(std::size_t links) {
  if (links == 0) return std::string();
  return Count(links, "symbolic link", "symbolic links") +
         " left out (-v names them; --follow-links packs those that lead to a file inside the "
         "folder)";
}

}  // namespace archive_builder
