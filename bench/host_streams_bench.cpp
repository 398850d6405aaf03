/*
 * Measures psarc-host as a whole process, run through shell commands, on one large text entry and
 * on a million small ones. MeasureHostStreams makes its inputs in the temporary folder, times the
 * commands, fills a HostStreamFigures and removes what it made. Most commands go through
 * BestByTurns, while the million-entry extract runs once. A command that reports failure ends the
 * bench through Run and Fail, so it leaves no figure behind. Times left at 0 mean not measured,
 * which the two output functions turn into a missing part or a dash.
 */
#include "bench/host_streams_bench.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <vector>

#include "bench/listing_entries.h"
#include "tools/archive_builder/archive_builder.h"

namespace bench {
namespace {

namespace fs = std::filesystem;
using archive_builder::Bytes;
using Clock = std::chrono::steady_clock;

// PrintHostStreamFigures has "1 GiB" and "1000000" written out in its text, so a change to either
// constant must be made there too.
constexpr std::uint64_t kLargeBytes = std::uint64_t{1} << 30;
constexpr std::size_t kManyEntries = 1000000;

fs::path StreamTempPath(const std::string& name) {
  // Drawn once per process, so all paths of one run share a number while two runs at the same time
  // are unlikely to meet.
  static const std::string run = std::to_string(std::random_device{}() % 1000000000u);
  return fs::temp_directory_path() / ("psarc-stream-bench-" + run + "-" + name);
}

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "psarc-bench: %s\n", what.c_str());
  std::exit(1);
}

void Run(const std::string& command) {
  if (std::system(command.c_str()) != 0) Fail(command + " failed");
}

std::string Quoted(const fs::path& path) { return "'" + path.string() + "'"; }

double Seconds(const std::function<void()>& run) {
  const auto start = Clock::now();
  run();
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Lines drawn from a few hundred sentences of made-up words: deflate keeps about a quarter of
// it, as it keeps of text.
void WriteText(const fs::path& path, std::uint64_t bytes) {
  std::uint32_t state = 12345;
  // A linear congruential generator modulo 2^32 with a fixed start, so every run writes the same
  // text. Its lowest bits repeat after very few steps (the last one merely alternates), so the low
  // 8 are shifted away before callers take remainders.
  const auto next = [&] {
    state = state * 1103515245u + 12345u;
    return state >> 8;
  };
  std::vector<std::string> words(6000);
  for (std::string& word : words) {
    // Words have 2 to 10 letters, as the remainder runs from 0 to 8.
    const std::size_t length = 2 + next() % 9;
    for (std::size_t i = 0; i < length; ++i) word += static_cast<char>('a' + next() % 26);
  }
  std::vector<std::string> sentences(400);
  for (std::string& sentence : sentences) {
    // The count is drawn once, in the loop's first clause, and gives 4 to 13 words; the last is
    // followed by a line break in place of a space.
    for (int w = 0, count = 4 + static_cast<int>(next() % 10); w < count; ++w) {
      sentence += words[next() % words.size()];
      sentence += w + 1 < count ? ' ' : '\n';
    }
  }
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  std::string piece;
  for (std::uint64_t written = 0; written < bytes;) {
    piece.clear();
    while (piece.size() < (1u << 20)) piece += sentences[next() % sentences.size()];
    // Each piece is whole sentences of at least 1 MiB together. The last one is cut, so the file
    // has exactly the size asked for, even if that falls inside a word.
    const std::uint64_t now = std::min<std::uint64_t>(piece.size(), bytes - written);
    out.write(piece.data(), static_cast<std::streamsize>(now));
    written += now;
  }
  if (!out) Fail("cannot write " + path.string());
}

// The best of three rounds of each of `runs`, taken by turns, each after `before` of its index
// (untimed).
std::vector<double> BestByTurns(const std::vector<std::function<void()>>& runs,
                                const std::function<void(std::size_t)>& before) {
  // Larger than any real time, so the first round always replaces it.
  std::vector<double> best(runs.size(), 1e30);
  for (int round = 0; round < 3; ++round) {
    // Going through all runs within each round spreads a slow spell of the machine over them,
    // where three rounds of one run in a row could put it all on that one.
    for (std::size_t i = 0; i < runs.size(); ++i) {
      before(i);
      best[i] = std::min(best[i], Seconds(runs[i]));
    }
  }
  return best;
}

// The resident high-water mark in MiB of `command`, from /usr/bin/time.
double PeakMib(const std::string& command) {
  const fs::path report = StreamTempPath("time.txt");
  // %M is the peak resident size in KiB, hence the division by 1024 below. Writing it to a file
  // with -o keeps it apart from what the command prints.
  Run("/usr/bin/time -f %M -o " + Quoted(report) + " " + command);
  double kib = 0;
  std::ifstream(report) >> kib;
  fs::remove(report);
  return kib / 1024;
}

// A million entries of 16 bytes each, named with 30 to 80 bytes in 97 folders.
void WriteManyEntries(const fs::path& path) {
  const Bytes bytes = archive_builder::BuildArchive(bench::ListingEntries(kManyEntries)).bytes;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) Fail("cannot write " + path.string());
}

// Starts Wine's server, if it is not running, by a run of `wine_host` that does nothing.
void WarmWine(const std::string& wine_host) { Run(wine_host + " --version > /dev/null"); }

std::string Ratio(double over, double under) {
  char text[32];
  // The quotient is formed before the check, which is harmless for doubles: a zero divisor gives
  // infinity or NaN, and the last line then returns the dash. 3.0 over 2.0 gives "1.50".
  std::snprintf(text, sizeof text, "%.2f", over / under);
  return over > 0 && under > 0 ? text : "-";
}

}  // namespace

HostStreamFigures MeasureHostStreams(const std::string& host, const std::string& pack,
                                     const std::string& wine_host) {
  HostStreamFigures figures;
  // If this check fails, the figures go back with measured false: PrintHostStreamFigures then
  // prints nothing and HostStreamSummary still gives its keys, each with a dash.
  if (std::system("command -v cp sha256sum /usr/bin/time > /dev/null 2>&1") != 0) return figures;
  figures.measured = true;
  const fs::path folder = StreamTempPath("large");
  const fs::path text = folder / "large.txt";
  const fs::path archive = StreamTempPath("large.psarc");
  const fs::path out = StreamTempPath("out");
  fs::create_directories(folder);
  WriteText(text, kLargeBytes);
  Run(Quoted(pack) + " -q " + Quoted(archive) + " " + Quoted(text));
  figures.stored_fraction =
      static_cast<double>(fs::file_size(archive)) / static_cast<double>(kLargeBytes);
  // The file is read once before, so that cp reads it from memory as psarc-host reads the
  // archive.
  const auto fresh = [&](std::size_t) {
    Run("cat " + Quoted(text) + " " + Quoted(archive) + " > /dev/null");
    // Each run gets an empty output folder, so none of them meets files left by the run before it.
    fs::remove_all(out);
    fs::create_directories(out);
  };
  const std::string extract = " extract -q " + Quoted(archive) + " " + Quoted(out);
  std::vector<std::function<void()>> runs = {
      [&] { Run("cp " + Quoted(text) + " " + Quoted(out / "large.txt")); },
      [&] { Run(Quoted(host) + extract); }};
  if (!wine_host.empty()) runs.push_back([&] { Run(wine_host + extract); });
  // The Wine run is timed with Wine's server already running, as a program started from a
  // running Wine is: a run of the program just before, untimed, starts it, and it stays for a
  // few seconds after its last program ends. So the figure holds the program, not Wine's start.
  const std::size_t wine_run = 2;
  // The results keep the order of runs: cp, the native program, then Wine when there is one.
  // wine_run must stay that last index.
  std::vector<double> best = BestByTurns(runs, [&](std::size_t i) {
    fresh(i);
    if (i == wine_run) WarmWine(wine_host);
  });
  figures.cp_seconds = best[0];
  figures.extract_seconds = best[1];
  if (!wine_host.empty()) figures.wine_extract_seconds = best[2];
  // Both sides end in the same sha256sum, so its cost is in both times and pulls their ratio
  // towards 1.
  best = BestByTurns(
      {[&] { Run("cat " + Quoted(text) + " | sha256sum > /dev/null"); },
       [&] { Run(Quoted(host) + " cat " + Quoted(archive) + " large.txt | sha256sum > /dev/null"); }},
      fresh);
  figures.cat_file_seconds = best[0];
  figures.cat_entry_seconds = best[1];
  fs::remove_all(out);
  fs::remove_all(folder);
  fs::remove(archive);

  const fs::path many = StreamTempPath("many.psarc");
  WriteManyEntries(many);
  fs::remove_all(out);
  // One extraction yields both figures: PeakMib runs it inside the timed function, so the time
  // also holds the start of /usr/bin/time and the reading of its report.
  figures.many_extract_seconds = Seconds(
      [&] { figures.many_peak_mib = PeakMib(Quoted(host) + " extract -q " + Quoted(many) + " " + Quoted(out)); });
  fs::remove_all(out);
  const std::string test = " test -q " + Quoted(many);
  // runs is filled anew and has no cp in front, so the Wine run is now index 1.
  runs = {[&] { Run(Quoted(host) + test); }};
  if (!wine_host.empty()) runs.push_back([&] { Run(wine_host + test); });
  best = BestByTurns(runs, [&](std::size_t i) {
    if (i == 1) WarmWine(wine_host);
  });
  figures.many_test_seconds = best[0];
  if (!wine_host.empty()) figures.wine_many_test_seconds = best[1];
  fs::remove(many);
  return figures;
}

void PrintHostStreamFigures(const HostStreamFigures& figures) {
  if (!figures.measured) return;
  std::printf("extract of a 1 GiB text entry (%.0f %% stored): cp %.2f s, psarc-host %.2f s "
              "(%s x cp)",
              figures.stored_fraction * 100, figures.cp_seconds, figures.extract_seconds,
              Ratio(figures.extract_seconds, figures.cp_seconds).c_str());
  if (figures.wine_extract_seconds > 0) {
    std::printf(", psarc-host.exe under a running Wine %.2f s (%s x cp)", figures.wine_extract_seconds,
                Ratio(figures.wine_extract_seconds, figures.cp_seconds).c_str());
  }
  std::printf("\ncat of it into sha256sum: cat FILE %.2f s, psarc-host cat %.2f s (%s x)\n",
              figures.cat_file_seconds, figures.cat_entry_seconds,
              Ratio(figures.cat_entry_seconds, figures.cat_file_seconds).c_str());
  std::printf("1000000 entries of 16 bytes: extract %.1f s at a peak of %.0f MiB resident; "
              "test %.2f s",
              figures.many_extract_seconds, figures.many_peak_mib, figures.many_test_seconds);
  if (figures.wine_many_test_seconds > 0) {
    std::printf(", psarc-host.exe under a running Wine %.2f s (%s x)", figures.wine_many_test_seconds,
                Ratio(figures.wine_many_test_seconds, figures.many_test_seconds).c_str());
  }
  std::printf("\n");
}

std::string HostStreamSummary(const HostStreamFigures& figures) {
  // The dash stands unless the bench ran, as this figure does not pass through Ratio, which would
  // supply one.
  char peak[32] = "-";
  if (figures.measured) std::snprintf(peak, sizeof peak, "%.0f", figures.many_peak_mib);
  return "large_compressible_vs_cp=" + Ratio(figures.extract_seconds, figures.cp_seconds) +
         " large_compressible_wine_vs_cp=" + Ratio(figures.wine_extract_seconds, figures.cp_seconds) +
         " cat_vs_cat=" + Ratio(figures.cat_entry_seconds, figures.cat_file_seconds) +
         " extract_1m_rss_mib=" + peak +
         " wine_test_1m_vs_native=" + Ratio(figures.wine_many_test_seconds, figures.many_test_seconds);
}

}  // namespace bench
