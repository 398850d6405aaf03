/*
 * Measures psarc-pack on real files below "/" against tar with pigz and against a plain zlib
 * packer built here, then measures repacking with --like. MeasurePacking lists the tree, reads it
 * once to warm the page cache, times each contender and removes its temporary files. PackWithZlib
 * runs inside this process, while the others are shell commands. The count of files is stored only
 * near the end, so PrintPackFigures can take 0 as a sign that nothing was measured.
 */
#include "bench/pack_bench.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <thread>
#include <vector>

#include "tools/archive_builder/archive_builder.h"
#include "tools/archive_builder/archive_head.h"

namespace bench {
namespace {

namespace fs = std::filesystem;
using archive_builder::Bytes;

constexpr int kLevel = 6;
const char* const kTree[] = {"usr/share/doc", "usr/lib/gcc"};  // below "/"

fs::path PackTempPath(const std::string& name) {
  static const std::string run = std::to_string(std::random_device{}() % 1000000000u);
  return fs::temp_directory_path() / ("psarc-pack-bench-" + run + "-" + name);
}

struct TreeFile {
  fs::path path;
  std::string name;
  std::uint64_t size;
};

// The regular files of the tree, links left out, as psarc-pack takes them; in byte order.
std::vector<TreeFile> TreeFiles() {
  std::vector<TreeFile> files;
  for (const char* root : kTree) {
    // With the error code given, a root that cannot be opened yields an empty range, so it adds no
    // files and throws nothing.
    std::error_code error;
    for (const auto& item : fs::recursive_directory_iterator(
             fs::path("/") / root, fs::directory_options::skip_permission_denied, error)) {
      // The link test is needed because is_regular_file follows links and would accept one that
      // points to a file.
      if (item.is_symlink(error) || !item.is_regular_file(error)) continue;
      // Names are relative to "/", as in usr/share/doc/..., which matches the -C / given to the
      // packing commands.
      files.push_back({item.path(), item.path().lexically_relative("/").generic_string(),
                       item.file_size(error)});
    }
  }
  // Directory iteration has no set order; sorting makes the archive's layout independent of it.
  std::sort(files.begin(), files.end(),
            [](const TreeFile& a, const TreeFile& b) { return a.name < b.name; });
  return files;
}

// The single-threaded zlib packer, the baseline of pack_jobs_1_vs_zlib: each 64 KiB block
// through zlib's compress2 on the calling thread, kept where it shrinks, written as it is made.
std::uint64_t PackWithZlib(const std::vector<TreeFile>& files, const fs::path& archive) {
  std::string names;
  // The names are joined by line breaks with none after the last, and become the archive's first
  // entry.
  for (const TreeFile& file : files) names += (names.empty() ? "" : "\n") + file.name;
  const std::vector<archive_builder::StoredBlock> names_blocks = archive_builder::SplitIntoBlocks(
      Bytes(names.begin(), names.end()), archive_builder::Storage::kSmallest, kLevel);
  std::uint64_t blocks = names_blocks.size();
  // Rounds up to whole 64 KiB blocks: 100000 bytes count as 2, and an empty file as 0. The count
  // must equal the number of blocks put below, as the head's length is worked out from it before
  // any data is written.
  for (const TreeFile& file : files) blocks += (file.size + 65535) / 65536;
  const std::uint64_t head = archive_builder::HeadLength(files.size() + 1, blocks);
  std::ofstream out(archive, std::ios::binary | std::ios::trunc);
  // Zeros hold the head's place, since the block table's values are known only after the blocks
  // are compressed.
  out.write(std::string(head, '\0').data(), static_cast<std::streamsize>(head));
  std::vector<archive_builder::TocEntry> toc = {{{}, 0, names.size(), head}};
  std::vector<std::uint32_t> values;
  std::uint64_t offset = head;
  // Writes one block and moves offset and values along with it, so that the next entry can read
  // its own start from them.
  auto put = [&](const archive_builder::StoredBlock& block) {
    out.write(reinterpret_cast<const char*>(block.stored.data()),
              static_cast<std::streamsize>(block.stored.size()));
    offset += block.stored.size();
    values.push_back(block.table_value);
  };
  for (const auto& block : names_blocks) put(block);
  Bytes piece;
  for (const TreeFile& file : files) {
    // Recorded before the file's blocks are put, so values.size() is the index of its first block.
    // If the names take one block and the first file has 100000 bytes, that file starts at block 1
    // and the next one at block 3.
    toc.push_back({archive_builder::Md5Of(file.name), static_cast<std::uint32_t>(values.size()),
                   file.size, offset});
    std::ifstream in(file.path, std::ios::binary);
    for (std::uint64_t left = file.size; left > 0;) {
      // The last piece is shorter: 100000 bytes go as 65536 and then 34464.
      piece.resize(static_cast<std::size_t>(std::min<std::uint64_t>(left, 65536)));
      in.read(reinterpret_cast<char*>(piece.data()), static_cast<std::streamsize>(piece.size()));
      put(archive_builder::StoreBlock(piece, archive_builder::Storage::kSmallest, kLevel));
      left -= piece.size();
    }
  }
  const Bytes encoded = archive_builder::EncodeHead(toc, values, archive_builder::ArchiveOptions{});
  // Goes back over the zeros. The encoded head must be exactly as long as the space kept for it,
  // or it would run into the first block or leave a gap.
  out.seekp(0);
  out.write(reinterpret_cast<const char*>(encoded.data()), static_cast<std::streamsize>(encoded.size()));
  // offset began at the head's length and grew by every stored block, so it is now the archive's
  // full size.
  return offset;
}

double Seconds(const std::function<void()>& run) {
  const auto start = std::chrono::steady_clock::now();
  run();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double BestOf(int rounds, const std::function<void()>& run) {
  double best = 1e30;
  for (int i = 0; i < rounds; ++i) best = std::min(best, Seconds(run));
  return best;
}

bool Run(const std::string& command) { return std::system(command.c_str()) == 0; }

std::uint64_t SizeOf(const fs::path& path) {
  std::error_code error;
  const std::uint64_t size = fs::file_size(path, error);
  // A file that cannot be read counts as 0 bytes, which Ratio then shows as a dash.
  return error ? 0 : size;
}

std::string Ratio(double part, double whole) {
  char text[32];
  // Guards the division, and the next line returns a dash where either side is 0, so a figure that
  // was not taken cannot pass for a ratio of 0.00.
  std::snprintf(text, sizeof text, "%.2f", whole > 0 ? part / whole : 0);
  return whole > 0 && part > 0 ? text : "-";
}

double MiB(std::uint64_t bytes) { return static_cast<double>(bytes) / (1 << 20); }

}  // namespace

PackFigures MeasurePacking(const std::string& pack) {
  PackFigures figures;
  // Leaving here, or at the warm-up below, keeps files at 0, which PrintPackFigures reports as not
  // measured.
  if (!Run("pigz --version > /dev/null 2>&1 && tar --version > /dev/null 2>&1")) return figures;
  const std::vector<TreeFile> files = TreeFiles();
  for (const TreeFile& file : files) figures.bytes += file.size;
  const fs::path archive = PackTempPath("tree.psarc");
  const fs::path gz = PackTempPath("tree.tar.gz");
  const fs::path memory = PackTempPath("memory.txt");
  std::string tree;
  for (const char* root : kTree) tree += std::string(" ") + root;
  const std::string pack_command =
      "\"" + pack + "\" -q --force --level " + std::to_string(kLevel) + " -C /";
  // A first read brings the tree into the page cache for every contender alike.
  if (!Run("tar -C / -cf /dev/null" + tree)) return figures;

  figures.pigz_seconds = BestOf(3, [&] {
    if (!Run("tar -C / -cf -" + tree + " | pigz -" + std::to_string(kLevel) + " > \"" +
             gz.string() + "\"")) {
      figures.pigz_seconds = 0;
    }
  });
  figures.pigz_size = SizeOf(gz);
  figures.pack_seconds = BestOf(3, [&] { Run(pack_command + " \"" + archive.string() + "\"" + tree); });
  // Must be read now: the runs with --jobs 1 and PackWithZlib write to the same path.
  figures.pack_size = SizeOf(archive);
  figures.pack_one_job_seconds =
      BestOf(2, [&] { Run(pack_command + " --jobs 1 \"" + archive.string() + "\"" + tree); });
  // A further run, outside the timed ones, only to learn the peak memory; %M gives it in KiB.
  Run("/usr/bin/time -f %M -o \"" + memory.string() + "\" " + pack_command + " \"" +
      archive.string() + "\"" + tree);
  std::ifstream(memory) >> figures.pack_peak_kib;
  figures.zlib_seconds = BestOf(2, [&] { figures.zlib_size = PackWithZlib(files, archive); });

  // The tree and one 1 MiB file packed, then packed again like that archive: of the same files,
  // which copies every entry's stored blocks once it has compared them, and with that one file
  // changed, which compresses it alone. The file lies below "/" like the tree, for -C /.
  const fs::path changing = PackTempPath("changing");
  fs::create_directories(changing);
  const fs::path changed_file = changing / "one-mebibyte.bin";
  // The seed decides the contents and the size stays 1 MiB, so a repack cannot tell the two
  // versions apart by length.
  const auto write_changed = [&](std::uint32_t seed) {
    const Bytes contents = archive_builder::PatternBytes(1 << 20, seed);
    std::ofstream(changed_file, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(contents.data()), static_cast<std::streamsize>(contents.size()));
  };
  write_changed(1);
  const std::string like_tree = tree + " \"" + changed_file.lexically_relative("/").string() + "\"";
  const fs::path original = PackTempPath("original.psarc");
  const fs::path repacked = PackTempPath("repacked.psarc");
  const std::string like_command = pack_command + " --like \"" + original.string() + "\" \"" +
                                   repacked.string() + "\"" + like_tree;
  std::error_code removed;
  // If the first archive cannot be made there is nothing to repack from, and all the --like
  // figures are left alone.
  if (Run(pack_command + " \"" + original.string() + "\"" + like_tree)) {
    // Each run makes its archive anew, as the full pack's best run does: replacing one costs
    // the file system more than writing it.
    figures.repack_unchanged_seconds = Seconds([&] { Run(like_command); });
    // cmp -s prints nothing and succeeds only when both archives agree in every byte. It has to
    // run before the repacked one is removed for the next measurement.
    figures.repack_identical =
        Run("cmp -s \"" + original.string() + "\" \"" + repacked.string() + "\"");
    fs::remove(repacked, removed);
    // The original was packed with seed 1, so from here on this one file differs from it.
    write_changed(2);
    figures.repack_one_changed_seconds = Seconds([&] { Run(like_command); });
  }
  // The overloads with an error code are used so that a failed removal does not throw away the
  // figures already taken.
  fs::remove_all(changing, removed);
  fs::remove(original, removed);
  fs::remove(repacked, removed);

  // hardware_concurrency may return 0 when the number is unknown; it is then shown as 1.
  figures.jobs = std::max(1u, std::thread::hardware_concurrency());
  figures.files = files.size();
  std::error_code ignored;
  fs::remove(archive, ignored);
  fs::remove(gz, ignored);
  fs::remove(memory, ignored);
  return figures;
}

void PrintPackFigures(const PackFigures& all) {
  if (all.files == 0) {
    std::printf("pack: no tar or pigz at hand; not measured\n");
    return;
  }
  // The level is printed twice because psarc-pack and pigz are both run at it.
  std::printf("pack of %zu real files, %.0f MiB at level %d: tar | pigz -%d %.2f s, %.1f MiB; "
              "psarc-pack default jobs (%u) %.2f s (%s x pigz), %.1f MiB (%s x pigz), peak "
              "resident %.1f MiB; psarc-pack --jobs 1 %.2f s; single-threaded zlib %.2f s, %.1f "
              "MiB (psarc-pack --jobs 1 %s x zlib)\n",
              all.files, MiB(all.bytes), kLevel, kLevel, all.pigz_seconds, MiB(all.pigz_size),
              all.jobs, all.pack_seconds, Ratio(all.pack_seconds, all.pigz_seconds).c_str(),
              MiB(all.pack_size), Ratio(static_cast<double>(all.pack_size), static_cast<double>(all.pigz_size)).c_str(),
              static_cast<double>(all.pack_peak_kib) / 1024, all.pack_one_job_seconds,
              all.zlib_seconds, MiB(all.zlib_size),
              Ratio(all.pack_one_job_seconds, all.zlib_seconds).c_str());
  std::printf("repack --like of the same files and one 1 MiB file: unchanged %.2f s (%s x the "
              "pack, %s), one file changed %.2f s (%s x the pack)\n",
              all.repack_unchanged_seconds, Ratio(all.repack_unchanged_seconds, all.pack_seconds).c_str(),
              all.repack_identical ? "the original's bytes" : "NOT the original's bytes",
              all.repack_one_changed_seconds, Ratio(all.repack_one_changed_seconds, all.pack_seconds).c_str());
  // One line of key=value pairs. In the ratios psarc-pack's figure is on top, so below 1.00 it was
  // faster or smaller; the two repack ratios compare with its own full pack.
  std::printf("pack summary: pack_vs_pigz=%s pack_size_vs_pigz=%s pack_size_vs_zlib=%s "
              "pack_jobs_1_vs_zlib=%s pack_peak_mib=%.1f repack_unchanged_vs_pack=%s "
              "repack_one_changed_vs_pack=%s\n",
              Ratio(all.pack_seconds, all.pigz_seconds).c_str(),
              Ratio(static_cast<double>(all.pack_size), static_cast<double>(all.pigz_size)).c_str(),
              Ratio(static_cast<double>(all.pack_size), static_cast<double>(all.zlib_size)).c_str(),
              Ratio(all.pack_one_job_seconds, all.zlib_seconds).c_str(),
              static_cast<double>(all.pack_peak_kib) / 1024,
              Ratio(all.repack_unchanged_seconds, all.pack_seconds).c_str(),
              Ratio(all.repack_one_changed_seconds, all.pack_seconds).c_str());
}

}  // namespace bench
