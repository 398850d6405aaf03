#pragma once

#include <string>

// psarc-host natively on two shapes that the tree of real files has little of: one entry of a
// gibibyte of text, extracted against `cp` of the same file and sent down a pipe by `cat`
// against `cat` of the file, and a million small entries, extracted (its peak resident memory)
// and tested, natively and as psarc-host.exe under Wine.
namespace bench {

struct HostStreamFigures {
  bool measured = false;         // false where the tools to compare with are not at hand
  double stored_fraction = 0;    // the large entry's stored bytes over its size
  double cp_seconds = 0;
  double extract_seconds = 0;
  double wine_extract_seconds = 0;  // 0 when not measured
  double cat_file_seconds = 0;   // cat FILE | sha256sum
  double cat_entry_seconds = 0;  // psarc-host cat ARCHIVE NAME | sha256sum
  double many_extract_seconds = 0;
  double many_peak_mib = 0;      // psarc-host's resident high-water mark extracting them
  double many_test_seconds = 0;
  double wine_many_test_seconds = 0;  // 0 when not measured
};

// `host` and `pack`: psarc-host and psarc-pack beside the bench; `wine_host`: a command that
// runs psarc-host.exe under Wine, or empty.
HostStreamFigures MeasureHostStreams(const std::string& host, const std::string& pack,
                                     const std::string& wine_host);
void PrintHostStreamFigures(const HostStreamFigures& figures);
// The figures' part of the summary line: "large_compressible_vs_cp=... cat_vs_cat=..." and so on.
std::string HostStreamSummary(const HostStreamFigures& figures);

}  // namespace bench
