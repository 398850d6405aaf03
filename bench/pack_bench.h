#pragma once

#include <cstdint>
#include <string>

// psarc-pack on the system's package documentation and compiler libraries, side by side with
// `tar | pigz -6` (every core) and the single-threaded zlib packer, on the same files; and
// psarc-pack --like of the same tree against its full pack.
namespace bench {

struct PackFigures {
  std::size_t files = 0;  // 0 when not measured (no tar or pigz at hand, as under Wine)
  std::uint64_t bytes = 0;
  unsigned jobs = 0;            // psarc-pack's default
  double pack_seconds = 0;      // default jobs
  double pack_one_job_seconds = 0;
  double zlib_seconds = 0;
  double pigz_seconds = 0;
  std::uint64_t pack_size = 0;
  std::uint64_t zlib_size = 0;
  std::uint64_t pigz_size = 0;
  std::uint64_t pack_peak_kib = 0;  // psarc-pack's resident high-water mark
  // psarc-pack --like an archive of the tree (and one 1 MiB file), one run each: of the files
  // unchanged, and with the 1 MiB file changed; whether the unchanged one came out identical.
  double repack_unchanged_seconds = 0;
  double repack_one_changed_seconds = 0;
  bool repack_identical = false;
};

// `pack` is psarc-pack beside the bench.
PackFigures MeasurePacking(const std::string& pack);
// The figures' lines, the last a summary of the ratios for scripts.
void PrintPackFigures(const PackFigures& figures);

}  // namespace bench
