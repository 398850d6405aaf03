/*
 * Words the counters of a run as text for the caller to print; nothing here prints or changes
 * them. SummaryLine has one form for test and one for extract, and KeptUnaskedLine returns an
 * empty string when there is nothing to tell.
 */
#include "tools/psarc-host/console/run_summary.h"

#include <cstdio>

namespace host {
namespace {

std::string Count(std::uint64_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

}  // namespace

std::string SummaryLine(const RunCounts& counts, bool testing, double seconds,
                        const std::string& folder) {
  char time[32];
  std::snprintf(time, sizeof time, "%.2f s", seconds);
  const std::string bytes = Count(counts.bytes, "byte", "bytes");
  if (testing) {
    // Unmatched patterns do not appear as a number but still decide the verdict: 0 failed with 1
    // unmatched ends in "FAILED".
    return Count(counts.done, "entry", "entries") + " tested, " + bytes + ", " +
           std::to_string(counts.failed) + " failed, " + time +
           (counts.failed == 0 && counts.unmatched == 0 ? ": OK" : ": FAILED");
  }
  const std::string into = folder.empty() ? "" : " into \"" + folder + "\"";
  return Count(counts.done, "file", "files") + " written" + into + ", " + bytes + ", " +
         std::to_string(counts.renamed) + " renamed, " + std::to_string(counts.replaced) +
         " replaced, " + std::to_string(counts.unchanged) + " unchanged, " +
         std::to_string(counts.skipped) + " skipped, " +
         std::to_string(counts.failed) + " failed, " + time;
}

std::string KeptUnaskedLine(const RunCounts& counts) {
  const std::size_t kept = counts.kept_unasked;
  if (kept == 0) return std::string();
  // The first path is named in full, so the rest is one less: 3 kept gives the first name "and 2
  // more".
  const std::string others = kept == 1 ? "" : " and " + std::to_string(kept - 1) + " more";
  return "kept " +
         Count(kept, "file that was there before and differs from its entry",
               "files that were there before and differ from their entries") +
         " (\"" + counts.first_kept_unasked + "\"" + others +
         "): --overwrite (-y) replaces such files, --skip-existing keeps them without this line";
}

}  // namespace host
