#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace host {

// What became of the entries of one extract or test run.
struct RunCounts {
  std::size_t done = 0;     // files written (renamed ones too), or entries decoded by test
  std::size_t renamed = 0;  // of the files written, those under another name than the entry's
  std::size_t replaced = 0;  // of the files written, those that replaced a file from before
  std::size_t skipped = 0;  // files from before kept as they were, the entry not written
  std::size_t failed = 0;
  std::uint64_t bytes = 0;  // of the files written or the entries decoded
  std::size_t unmatched = 0;  // patterns that selected no entry, already told on their own
  std::size_t unchanged = 0;  // files from before that held their entry's bytes: left as they are
  std::size_t kept_unasked = 0;  // of the skipped, those kept as nobody could be asked
  std::string first_kept_unasked = std::string();  // the path under DIR of the first of them
};

// The line that ends a run: "24 files written, 443500 bytes, 1 renamed, 0 replaced, 0 unchanged,
// 0 skipped, 0 failed, 0.12 s", with `folder` named when not empty ("24 files written into
// "toolkit", ..."); for test "24 entries tested, 443500 bytes, 0 failed, 0.10 s: OK", OK when
// every entry decoded and every pattern selected one, else FAILED.
std::string SummaryLine(const RunCounts& counts, bool testing, double seconds,
                        const std::string& folder = std::string());

// The line told before the summary when files from before that differ from their entries were
// kept because nobody could be asked; empty when none were.
std::string KeptUnaskedLine(const RunCounts& counts);

}  // namespace host
