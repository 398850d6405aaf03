// psarc-bench: the plug-in's extraction and listing speed, driven through the real module that
// sits beside this program (psarc.so, or psarc.dll under Wine), against the floor that zlib and
// memcpy set; the peak memory of one extraction; and extract-all of a tree of real files
// through psarc-host against the floor of the bare file calls that write the same files, and
// natively against tar.
//   psarc-bench [--wine-host COMMAND]     (COMMAND runs psarc-host.exe under Wine)
//   psarc-bench --extract-all             (extract-all and its floor alone)
//   psarc-bench --pack                    (psarc-pack against pigz and zlib alone)
//   psarc-bench --listing                 (the listings through the plug-in alone)
//   psarc-bench --streams [--wine-host COMMAND]
//                                         (a 1 GiB text entry against cp and cat, a million
//                                          small entries: extract's memory, test's time, alone)
//   psarc-bench --floor LIST DIR THREADS bare|rename
//                                         (internal: the file system's floor as a program)
//   psarc-bench --peak ARCHIVE            (internal: one extraction's peak, in a fresh process)
//   psarc-bench --large-extract ARCHIVE DIR RUN_BYTES
//                                         (internal: psarc-host's extract of a large entry, in a
//                                          fresh process: its seconds and peak MiB)
// The last line sums it up for scripts.

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "bench/file_floor.h"
#include "bench/host_streams_bench.h"
#include "bench/listing_entries.h"
#include "bench/pack_bench.h"
#include "bench/process_memory.h"
#include "contract/host_interface.h"
#include "platform/platform.h"
#include "psarc/format.h"
#include "tools/archive_builder/archive_builder.h"
#include "tools/common/archive/archive.h"
#include "tools/common/archive/plugin_module.h"
#include "tools/common/output/output_plan.h"
#include "tools/common/system/archive_file.h"
#include "tools/common/system/native_path.h"
#include "tools/psarc-host/commands/commands.h"

namespace {

using archive_builder::Bytes;
using Clock = std::chrono::steady_clock;

[[noreturn]] void Die(const std::string& what) {
  std::fprintf(stderr, "psarc-bench: %s\n", what.c_str());
  std::exit(1);
}

// The shell's exit status for `command`. cmd.exe drops the first and last quote of a command
// line that holds more than two, so there the whole line goes in one more pair.
int RunCommand(const std::string& command) {
#if defined(_WIN32)
  return std::system(("\"" + command + "\"").c_str());
#else
  return std::system(command.c_str());
#endif
}

double BestSeconds(int rounds, const std::function<void()>& run) {
  double best = 1e30;
  for (int i = 0; i < rounds; ++i) {
    const auto start = Clock::now();
    run();
    best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
  }
  return best;
}

// Names of this run alone: two runs side by side (on a shared machine, say) would otherwise
// remove each other's archives and folders mid-run.
std::filesystem::path TempPath(const std::string& name) {
  static const std::string run = std::to_string(std::random_device{}() % 1000000000u);
  return std::filesystem::temp_directory_path() / ("psarc-bench-" + run + "-" + name);
}

void WriteFile(const std::filesystem::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) Die("cannot write " + path.string());
}

// Text, structured records and incompressible runs, as game archives mix them.
Bytes MixedData(std::size_t size) {
  Bytes out;
  out.reserve(size);
  std::uint32_t seed = 1;
  while (out.size() < size) {
    const Bytes text = archive_builder::PatternBytes(48 * 1024, seed++);
    out.insert(out.end(), text.begin(), text.end());
    for (std::uint32_t r = 0; r < 1024; ++r) {
      const std::uint32_t record[4] = {r, r * 3 + seed, 0x3F800000u, seed};
      const auto* bytes = reinterpret_cast<const std::uint8_t*>(record);
      out.insert(out.end(), bytes, bytes + sizeof record);
    }
    const Bytes noise = archive_builder::NoiseBytes(16 * 1024, seed++);
    out.insert(out.end(), noise.begin(), noise.end());
  }
  out.resize(size);
  return out;
}

// An archive file listed through the module, as psarc-host holds it.
std::vector<ArchiveEntryRecord> ListThroughModule(const PluginModule& plugin,
                                                  const std::filesystem::path& path) {
  host::Archive archive(plugin, path.string());
  if (archive.Open().Failed() || archive.Records().size() < 2) Die("cannot list " + path.string());
  return std::vector<ArchiveEntryRecord>(archive.Records().begin(), archive.Records().end());
}

void ExtractOnce(const PluginModule& plugin, const std::uint8_t* data,
                 const ArchiveEntryRecord& record) {
  ArchiveEntryRecord entry = record;
  QdxMemoryHandle contents = nullptr;
  if (plugin.get_file(0, data, &entry, &contents) != kQdxSuccess) Die("extraction failed");
  platform::FreeMovable(contents);
}

struct ExtractionFigures {
  double plugin_seconds;
  double fresh_seconds;  // the floor into a newly obtained zero-filled buffer
  double warm_seconds;   // the floor into a buffer obtained and written before
  double libdeflate_seconds;  // bare libdeflate into fresh memory, zlib blocks only
};

// `built`: an archive whose entry 1 is the measured one, written to `path`.
ExtractionFigures MeasureExtraction(const PluginModule& plugin, const archive_builder::BuiltArchive& built,
                                    const std::filesystem::path& path, archive_builder::Storage storage) {
  const ArchiveEntryRecord record = ListThroughModule(plugin, path)[1];
  const std::uint8_t* data = built.bytes.data() + record.data_offset;
  const auto size = static_cast<std::size_t>(record.size);

  std::vector<std::pair<std::size_t, std::uint32_t>> blocks;  // stored offset, stored length
  std::size_t at = 0;
  constexpr std::uint32_t kBlock = archive_builder::kBlockSize;
  for (std::size_t out = 0; out < size; out += kBlock) {
    const std::uint8_t* value = built.bytes.data() + built.table_offset +
                                psarc::BlockSizeValueWidth(kBlock) * (record.first_block + blocks.size());
    std::uint32_t length = static_cast<std::uint32_t>(value[0] << 8 | value[1]);
    if (length == 0) length = kBlock;
    blocks.emplace_back(at, length);
    at += length;
  }
  const auto decode_into = [&](std::uint8_t* output) {
    std::size_t out = 0;
    for (const auto& [offset, length] : blocks) {
      const std::size_t room = std::min<std::size_t>(kBlock, size - out);
      if (storage == archive_builder::Storage::kZlib) {
        uLongf produced = static_cast<uLongf>(room);
        uncompress(output + out, &produced, data + offset, length);
      } else {
        std::memcpy(output + out, data + offset, room);
      }
      out += room;
    }
  };

  ExtractionFigures figures{};
  figures.plugin_seconds = BestSeconds(5, [&] { ExtractOnce(plugin, data, record); });
  if (storage == archive_builder::Storage::kZlib) {
    libdeflate_decompressor* decompressor = libdeflate_alloc_decompressor();
    if (decompressor == nullptr) Die("no memory for libdeflate");
    figures.libdeflate_seconds = BestSeconds(5, [&] {
      auto* output = static_cast<std::uint8_t*>(std::calloc(size, 1));
      if (output == nullptr) Die("no memory for the baseline");
      std::size_t out = 0;
      for (const auto& [offset, length] : blocks) {
        const std::size_t room = std::min<std::size_t>(kBlock, size - out);
        libdeflate_zlib_decompress(decompressor, data + offset, length, output + out, room,
                                   nullptr);
        out += room;
      }
      std::free(output);
    });
    libdeflate_free_decompressor(decompressor);
  }
  figures.fresh_seconds = BestSeconds(5, [&] {
    auto* output = static_cast<std::uint8_t*>(std::calloc(size, 1));
    if (output == nullptr) Die("no memory for the baseline");
    decode_into(output);
    std::free(output);
  });
  std::vector<std::uint8_t> warm(size, 1);
  figures.warm_seconds = BestSeconds(5, [&] { decode_into(warm.data()); });
  return figures;
}

// One extraction of entry 1 of ARCHIVE in this fresh process: the memory it adds at its peak.
int MeasurePeak(const PluginModule& plugin, const std::string& path) {
  const ArchiveEntryRecord record = ListThroughModule(plugin, path)[1];
  std::ifstream in(path, std::ios::binary);
  std::vector<std::uint8_t> stored(static_cast<std::size_t>(record.stored_size));
  in.seekg(static_cast<std::streamoff>(record.data_offset));
  in.read(reinterpret_cast<char*>(stored.data()), static_cast<std::streamsize>(stored.size()));
  bench::ResetPeakMemory();
  const std::uint64_t before = bench::MemoryInUse();
  ArchiveEntryRecord entry = record;
  QdxMemoryHandle contents = nullptr;
  if (plugin.get_file(0, stored.data(), &entry, &contents) != kQdxSuccess) Die("extraction failed");
  const std::uint64_t peak = bench::PeakMemory();
  platform::FreeMovable(contents);
  std::printf("%.4f\n", static_cast<double>(peak - before) / static_cast<double>(record.size));
  return 0;
}

double PeakOverSize(const std::string& self, const std::filesystem::path& archive) {
  const std::filesystem::path result = TempPath("peak.txt");
  const std::string command =
      "\"" + self + "\" --peak \"" + archive.string() + "\" > \"" + result.string() + "\"";
  if (RunCommand(command) != 0) Die(command + " failed");
  double ratio = 0;
  std::ifstream(result) >> ratio;
  std::filesystem::remove(result);
  return ratio;
}

// An archive of one entry of `blocks` full raw blocks of noise, as psarc-pack --raw packs an
// incompressible file, written block by block. Block k holds NoiseBytes(kBlockSize, k + 1).
void WriteNoiseArchive(const std::filesystem::path& path, std::uint32_t blocks) {
  const std::string names = "large.bin\n";
  std::vector<archive_builder::TocEntry> toc(2);
  const std::uint64_t head_length = archive_builder::HeadLength(2, 1 + std::uint64_t{blocks});
  toc[0].size = names.size();
  toc[0].data_offset = head_length;
  toc[1].first_block = 1;
  toc[1].size = std::uint64_t{blocks} * archive_builder::kBlockSize;
  toc[1].data_offset = head_length + names.size();
  std::vector<std::uint32_t> values(1 + std::size_t{blocks}, 0);
  values[0] = static_cast<std::uint32_t>(names.size());  // the names block, raw
  const Bytes head = archive_builder::EncodeHead(toc, values, {});
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(head.data()), static_cast<std::streamsize>(head.size()));
  out.write(names.data(), static_cast<std::streamsize>(names.size()));
  for (std::uint32_t k = 0; k < blocks; ++k) {
    const Bytes block = archive_builder::NoiseBytes(archive_builder::kBlockSize, k + 1);
    out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(block.size()));
  }
  if (!out) Die("cannot write " + path.string());
}

// psarc-host's extract of the large entry of ARCHIVE into DIR in this fresh process, runs of
// RUN_BYTES: prints its seconds and the process's peak memory in MiB, after checking every
// byte of the file against the blocks it was packed from; exits 1 when it fails.
int MeasureLargeExtract(const PluginModule& plugin, const std::string& archive,
                        const std::string& folder, const std::string& run_bytes) {
  host::ExtractOptions options;
  options.archive = archive;
  options.folder = folder;
  options.quiet = true;
  options.span_bytes = std::stoull(run_bytes);
  const auto start = Clock::now();
  const int status = host::RunExtract(plugin, options);
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  const double peak_mib = static_cast<double>(bench::PeakMemory()) / (1 << 20);
  if (status != 0) return 1;
  std::ifstream in(std::filesystem::path(folder) / "large.bin", std::ios::binary);
  Bytes block(archive_builder::kBlockSize);
  for (std::uint32_t k = 0; in.read(reinterpret_cast<char*>(block.data()),
                                    static_cast<std::streamsize>(block.size()));
       ++k) {
    if (block != archive_builder::NoiseBytes(archive_builder::kBlockSize, k + 1)) {
      Die("large.bin differs in block " + std::to_string(k));
    }
  }
  std::printf("%.4f %.1f\n", seconds, peak_mib);
  return 0;
}

struct LargeEntryFigures {
  double run_seconds;    // psarc-host with its runs
  double run_peak_mib;
  double whole_seconds;  // the entry handed over whole; 0 when that fails
  double whole_peak_mib;
};

// Best of three fresh processes; false when the extraction fails.
bool LargeExtract(const std::string& self, const std::filesystem::path& archive,
                  std::uint64_t run_bytes, double* seconds, double* peak_mib) {
  const std::filesystem::path result = TempPath("large.txt");
  const std::filesystem::path out = TempPath("large-out");
  *seconds = 1e30;
  *peak_mib = 0;
  for (int round = 0; round < 3; ++round) {
    std::filesystem::remove_all(out);
    const std::string command = "\"" + self + "\" --large-extract \"" + archive.string() + "\" \"" +
                                out.string() + "\" " + std::to_string(run_bytes) + " > \"" +
                                result.string() + "\"";
    const bool ran = RunCommand(command) == 0;
    double round_seconds = 0;
    double round_peak = 0;
    std::ifstream(result) >> round_seconds >> round_peak;
    std::filesystem::remove(result);
    std::filesystem::remove_all(out);
    if (!ran) return false;
    *seconds = std::min(*seconds, round_seconds);
    *peak_mib = std::max(*peak_mib, round_peak);
  }
  return true;
}

// A 1 GiB incompressible entry through psarc-host, in spans and handed over whole.
LargeEntryFigures MeasureLargeEntry(const std::string& self) {
  const std::filesystem::path archive = TempPath("large.psarc");
  WriteNoiseArchive(archive, 16384);
  LargeEntryFigures figures{};
  if (!LargeExtract(self, archive, host::kDefaultSpanBytes, &figures.run_seconds,
                    &figures.run_peak_mib)) {
    Die("psarc-host could not extract the 1 GiB entry in spans");
  }
  if (!LargeExtract(self, archive, UINT64_MAX, &figures.whole_seconds, &figures.whole_peak_mib)) {
    figures.whole_seconds = 0;
  }
  std::filesystem::remove(archive);
  return figures;
}

double ListingSeconds(const PluginModule& plugin, const std::filesystem::path& path,
                      std::size_t expected, int rounds) {
  const platform::FileHandle file = host::OpenArchiveFile(path.string());
  std::uint8_t header[32] = {};
  platform::ReadAt(file, 0, header, sizeof header);
  const SourceDescriptor source{file, header};
  const double seconds = BestSeconds(rounds, [&] {
    QdxMemoryHandle listing = nullptr;
    std::int32_t count = 0;
    if (plugin.get_archive_info(&source, &listing, &count) != kQdxSuccess ||
        static_cast<std::size_t>(count) != expected) {
      Die("listing of " + path.string() + " failed");
    }
    platform::FreeMovable(listing);
  });
  host::CloseArchiveFile(file);
  return seconds;
}

double ListingNanosecondsPerEntry(const PluginModule& plugin, std::size_t entry_count) {
  const std::filesystem::path path = TempPath("listing.psarc");
  WriteFile(path, archive_builder::BuildArchive(bench::ListingEntries(entry_count)).bytes);
  const double seconds = ListingSeconds(plugin, path, entry_count + 1, entry_count >= 1000000 ? 3 : 5);
  std::filesystem::remove(path);
  return seconds * 1e9 / static_cast<double>(entry_count + 1);
}

// 20,000 entries, each claiming 2^40 - 1 bytes from block 0 of a table of 1,000,000 values: a
// listing that walked each entry's blocks would take entries x table.
double ClaimingListingNanosecondsPerEntry(const PluginModule& plugin) {
  constexpr std::uint32_t kEntries = 20000;
  constexpr std::uint32_t kValues = 1000000;
  const std::string names = "claims\n";
  const std::uint64_t data_at = archive_builder::HeadLength(kEntries + 1, kValues);
  std::vector<archive_builder::TocEntry> toc(kEntries + 1);
  for (std::uint32_t i = 0; i <= kEntries; ++i) {
    toc[i].size = i == 0 ? names.size() : archive_builder::kMaxFortyBit;
    toc[i].data_offset = data_at;
  }
  std::vector<std::uint32_t> values(kValues, 1);
  values[0] = static_cast<std::uint32_t>(names.size());  // the names block, raw
  Bytes bytes = archive_builder::EncodeHead(toc, values, {});
  bytes.insert(bytes.end(), names.begin(), names.end());
  const std::filesystem::path path = TempPath("claims.psarc");
  WriteFile(path, bytes);
  const double seconds = ListingSeconds(plugin, path, kEntries + 1, 3);
  std::filesystem::remove(path);
  return seconds * 1e9 / (kEntries + 1);
}

struct ListingFigures {
  double per_entry[3];  // ns an entry, for kListingCounts entries
  double claims;        // ns an entry of the entries that claim 2^40 - 1 bytes
};

constexpr std::size_t kListingCounts[3] = {1000, 100000, 1000000};

ListingFigures MeasureListing(const PluginModule& plugin) {
  ListingFigures figures{};
  for (int i = 0; i < 3; ++i) {
    figures.per_entry[i] = ListingNanosecondsPerEntry(plugin, kListingCounts[i]);
    std::printf("listing %zu entries: %.0f ns per entry\n", kListingCounts[i], figures.per_entry[i]);
  }
  figures.claims = ClaimingListingNanosecondsPerEntry(plugin);
  std::printf("listing 20000 entries claiming 2^40 - 1 bytes over a 1000000-value table: %.0f ns "
              "per entry\n", figures.claims);
  return figures;
}

// The system's package documentation and compiler libraries: thousands of real files that every
// Debian machine with this project's packages has.
std::vector<std::filesystem::path> RealFiles() {
  std::vector<std::filesystem::path> files;
  for (const char* root : {"/usr/share/doc", "/usr/lib/gcc"}) {
    std::error_code error;
    for (const auto& item : std::filesystem::recursive_directory_iterator(
             root, std::filesystem::directory_options::skip_permission_denied, error)) {
      if (item.is_regular_file(error) && !item.is_symlink(error)) files.push_back(item.path());
    }
  }
  std::sort(files.begin(), files.end());
  return files;
}

struct ExtractAllFigures {
  double tar_seconds;           // 0 where tar is not at hand (Windows)
  double host_one_job_seconds;  // 0 when not measured
  double host_seconds;
  double wine_seconds;          // psarc-host.exe under Wine, from the native run; 0 when not measured
  double floor_seconds[4];      // the bare calls on kFloorThreads threads
  double renaming_floor_seconds[4];  // each file under a temporary name, then renamed
  double apart_renaming_floor_seconds[4];  // the same with the temporaries in a folder of their own
  // Under Wine, the floor as a program of its own, started as psarc-host.exe is, writing on as
  // many threads as psarc-host.exe's writers; 0 natively.
  unsigned program_threads;
  double program_floor_seconds;
  double program_renaming_floor_seconds;
  std::uint64_t bytes;
  std::size_t files;
};
constexpr unsigned kFloorThreads[4] = {1, 4, 8, 16};

double BestFloor(const ExtractAllFigures& figures) {
  if (figures.program_floor_seconds > 0) return figures.program_floor_seconds;
  return *std::min_element(std::begin(figures.floor_seconds), std::end(figures.floor_seconds));
}

double BestRenamingFloor(const ExtractAllFigures& figures) {
  if (figures.program_renaming_floor_seconds > 0) return figures.program_renaming_floor_seconds;
  return *std::min_element(std::begin(figures.renaming_floor_seconds),
                           std::end(figures.renaming_floor_seconds));
}

double BestApartRenamingFloor(const ExtractAllFigures& figures) {
  return *std::min_element(std::begin(figures.apart_renaming_floor_seconds),
                           std::end(figures.apart_renaming_floor_seconds));
}

// The best of three runs of `run`, each into `fresh_folder` made empty before the clock starts.
double TimeInto(const std::filesystem::path& fresh_folder, const std::function<void()>& run) {
  double best = 1e30;
  for (int round = 0; round < 3; ++round) {
    std::filesystem::remove_all(fresh_folder);
    std::filesystem::create_directories(fresh_folder);
    best = std::min(best, BestSeconds(1, run));
  }
  return best;
}

double TimeCommand(const std::string& command, const std::filesystem::path& fresh_folder) {
  return TimeInto(fresh_folder, [&] {
    if (RunCommand(command) != 0) Die(command + " failed");
  });
}

double TimeProgram(const std::vector<std::string>& arguments,
                   const std::filesystem::path& fresh_folder) {
  return TimeInto(fresh_folder, [&] {
    if (bench::RunProgram(arguments) != 0) Die(arguments[0] + " failed");
  });
}

// The floor program's list of files: "SIZE RELATIVE" a line.
void WriteFloorList(const std::filesystem::path& path, const std::vector<bench::FloorFile>& files) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  for (const bench::FloorFile& file : files) out << file.size << ' ' << file.relative << '\n';
  if (!out) Die("cannot write " + path.string());
}

// --floor LIST DIR THREADS HOW: the floor of the files of LIST written into DIR, as a program.
int RunFloorProgram(const std::string& list, const std::string& folder, const std::string& threads,
                    const std::string& how) {
  std::vector<bench::FloorFile> files;
  std::ifstream in(list, std::ios::binary);
  bench::FloorFile file;
  while (in >> file.size && in.get() == ' ' && std::getline(in, file.relative)) {
    files.push_back(file);
  }
  bench::FloorSeconds(folder, files, static_cast<unsigned>(std::stoul(threads)),
                      how == "bare" ? bench::FloorWrite::kBare
                                    : bench::FloorWrite::kTemporaryThenRename);
  return 0;
}

// `host`: psarc-host beside this program (`self`); `wine_host`, natively, a command that runs
// psarc-host.exe under Wine.
ExtractAllFigures MeasureExtractAll(const std::string& self, const std::string& host,
                                    const std::string& wine_host) {
  const std::vector<std::filesystem::path> files = RealFiles();
  ExtractAllFigures figures{};
  figures.files = files.size();
  if (files.empty()) return figures;
  // Each file is packed as it is read, so that its bytes are not all held at once.
  std::vector<bench::FloorFile> floor_files;
  std::vector<archive_builder::EntrySpec> entries(1);
  std::string names;
  const std::filesystem::path list = TempPath("files.txt");
  {
    std::ofstream list_out(list);
    for (const auto& path : files) {
      std::ifstream in(path, std::ios::binary);
      const Bytes contents((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      figures.bytes += contents.size();
      const std::string relative = path.relative_path().generic_string();
      list_out << relative << "\n";
      names += relative + "\n";
      floor_files.push_back({relative, contents.size()});
      entries.push_back(archive_builder::EntryOf(contents, archive_builder::Storage::kSmallest, 6));
    }
  }
  const std::filesystem::path archive = TempPath("tree.psarc");
  entries[0] = archive_builder::EntryOf(Bytes(names.begin(), names.end()), archive_builder::Storage::kSmallest, 9);
  WriteFile(archive, archive_builder::BuildArchive(entries).bytes);
  entries.clear();
  const std::filesystem::path out = TempPath("out");
  // The floor writes the files psarc-host writes, under the names planned for this file system.
  {
    std::vector<std::string> planned_names;
    std::vector<std::size_t> indices;
    for (const bench::FloorFile& file : floor_files) {
      planned_names.push_back(file.relative);
      indices.push_back(indices.size() + 1);
    }
    const std::vector<host::PlannedPath> plan =
        host::PlanOutputPaths(planned_names, indices, host::FileNamesFollowWindowsRules());
    for (std::size_t i = 0; i < plan.size(); ++i) floor_files[i].relative = plan[i].relative;
  }

  // Under Wine the floor is a program started as psarc-host.exe is, on as many threads as it
  // writes on: a process of its own pays Wine's start and its own server connection, as
  // psarc-host.exe does, which threads of this process do not.
  const bool floor_program = host::FileNamesFollowWindowsRules();
  if (floor_program) {
    const std::filesystem::path floor_list = TempPath("floor.txt");
    WriteFloorList(floor_list, floor_files);
    figures.program_threads = host::DefaultJobs(host::ExtractMode::kExtract);
    const std::string threads = std::to_string(figures.program_threads);
    figures.program_floor_seconds =
        TimeProgram({self, "--floor", floor_list.string(), out.string(), threads, "bare"}, out);
    figures.program_renaming_floor_seconds =
        TimeProgram({self, "--floor", floor_list.string(), out.string(), threads, "rename"}, out);
    std::filesystem::remove(floor_list);
  }
  for (std::size_t i = 0; i < std::size(kFloorThreads) && !floor_program; ++i) {
    figures.floor_seconds[i] = TimeInto(out, [&] {
      bench::FloorSeconds(out.string(), floor_files, kFloorThreads[i], bench::FloorWrite::kBare);
    });
    figures.renaming_floor_seconds[i] = TimeInto(out, [&] {
      bench::FloorSeconds(out.string(), floor_files, kFloorThreads[i],
                          bench::FloorWrite::kTemporaryThenRename);
    });
    figures.apart_renaming_floor_seconds[i] = TimeInto(out, [&] {
      bench::FloorSeconds(out.string(), floor_files, kFloorThreads[i],
                          bench::FloorWrite::kTemporaryApartThenRename);
    });
  }
  figures.host_seconds = TimeProgram({host, "extract", "-q", archive.string(), out.string()}, out);
  if (!host::FileNamesFollowWindowsRules()) {
    const std::filesystem::path tar = TempPath("tree.tar");
    const std::string make_tar = "tar -cf \"" + tar.string() + "\" -C / --verbatim-files-from -T \"" +
                                 list.string() + "\"";
    if (RunCommand(make_tar) != 0) Die(make_tar + " failed");
    figures.tar_seconds =
        TimeCommand("tar -xf \"" + tar.string() + "\" -C \"" + out.string() + "\"", out);
    figures.host_one_job_seconds =
        TimeProgram({host, "extract", "-q", archive.string(), out.string(), "--jobs", "1"}, out);
    const std::string extract = " extract -q \"" + archive.string() + "\" \"" + out.string() + "\"";
    if (!wine_host.empty()) figures.wine_seconds = TimeCommand(wine_host + extract, out);
    std::filesystem::remove(tar);
  }
  std::filesystem::remove_all(out);
  std::filesystem::remove(archive);
  std::filesystem::remove(list);
  return figures;
}

std::string HostBeside(const std::string& self, const char* program = "psarc-host") {
  const std::string name =
      std::string(program) + (host::FileNamesFollowWindowsRules() ? ".exe" : "");
  return (std::filesystem::path(self).parent_path() / name).string();
}

void PrintExtractAll(const ExtractAllFigures& all) {
  if (all.files == 0) return;
  std::printf("extract-all of %zu real files, %.0f MiB:", all.files,
              static_cast<double>(all.bytes) / (1 << 20));
  if (all.tar_seconds > 0) {
    std::printf(" tar -xf %.2f s; psarc-host --jobs 1 %.2f s (%.2f x tar), default jobs %.2f s "
                "(%.2f x tar)",
                all.tar_seconds, all.host_one_job_seconds, all.host_one_job_seconds / all.tar_seconds,
                all.host_seconds, all.host_seconds / all.tar_seconds);
  } else {
    std::printf(" psarc-host default jobs %.2f s", all.host_seconds);
  }
  if (all.wine_seconds > 0) {
    std::printf("; psarc-host.exe under Wine %.2f s (%.2f x tar)", all.wine_seconds,
                all.wine_seconds / all.tar_seconds);
  }
  std::printf("\n");
  if (all.program_floor_seconds > 0) {
    std::printf("floor program on %u threads, as psarc-host.exe writes: bare create, write, "
                "close %.2f s, psarc-host %.2f x; with a temporary name and a rename per file "
                "%.2f s, psarc-host %.2f x\n",
                all.program_threads, all.program_floor_seconds, all.host_seconds / BestFloor(all),
                all.program_renaming_floor_seconds, all.host_seconds / BestRenamingFloor(all));
    return;
  }
  std::printf("floor (bare create, write, close):");
  for (std::size_t i = 0; i < std::size(kFloorThreads); ++i) {
    std::printf(" %u thread%s %.2f s%s", kFloorThreads[i], kFloorThreads[i] == 1 ? "" : "s",
                all.floor_seconds[i], i + 1 < std::size(kFloorThreads) ? "," : "");
  }
  std::printf("; psarc-host %.2f x the best floor\n", all.host_seconds / BestFloor(all));
  std::printf("floor with a temporary name and a rename per file:");
  for (std::size_t i = 0; i < std::size(kFloorThreads); ++i) {
    std::printf(" %u thread%s %.2f s%s", kFloorThreads[i], kFloorThreads[i] == 1 ? "" : "s",
                all.renaming_floor_seconds[i], i + 1 < std::size(kFloorThreads) ? "," : "");
  }
  std::printf("; psarc-host %.2f x the best\n", all.host_seconds / BestRenamingFloor(all));
  std::printf("the same with the temporaries in a folder of their own:");
  for (std::size_t i = 0; i < std::size(kFloorThreads); ++i) {
    std::printf(" %u thread%s %.2f s%s", kFloorThreads[i], kFloorThreads[i] == 1 ? "" : "s",
                all.apart_renaming_floor_seconds[i], i + 1 < std::size(kFloorThreads) ? "," : "");
  }
  std::printf("; %.2f x the temporaries beside their files\n",
              BestApartRenamingFloor(all) / BestRenamingFloor(all));
}

std::string Ratio(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", value);
  return value > 0 ? text : "-";
}

}  // namespace

int main(int argc, char** argv) {
  const std::string self = argv[0];
  PluginModule plugin;
  std::string error;
  if (!plugin.Load(PluginModule::DefaultPath(), &error)) Die(error);
  if (argc == 3 && std::string(argv[1]) == "--peak") return MeasurePeak(plugin, argv[2]);
  if (argc == 5 && std::string(argv[1]) == "--large-extract") {
    return MeasureLargeExtract(plugin, argv[2], argv[3], argv[4]);
  }
  if (argc == 6 && std::string(argv[1]) == "--floor") {
    return RunFloorProgram(argv[2], argv[3], argv[4], argv[5]);
  }
  std::string wine_host;
  if (argc == 3 && std::string(argv[1]) == "--wine-host") wine_host = argv[2];
  const std::string first = argc >= 2 ? argv[1] : "";
  if (first == "--streams" && (argc == 2 || (argc == 4 && std::string(argv[2]) == "--wine-host"))) {
    const bench::HostStreamFigures streams = bench::MeasureHostStreams(
        HostBeside(self), HostBeside(self, "psarc-pack"), argc == 4 ? argv[3] : "");
    bench::PrintHostStreamFigures(streams);
    std::printf("summary: %s\n", bench::HostStreamSummary(streams).c_str());
    return 0;
  }
  if (argc == 2 && std::string(argv[1]) == "--listing") {
    const ListingFigures listing = MeasureListing(plugin);
    std::printf("summary: list_ns_per_entry_1k=%.0f list_ns_per_entry_100k=%.0f "
                "list_ns_per_entry_1m=%.0f list_ns_per_entry_claims_20k=%.0f\n",
                listing.per_entry[0], listing.per_entry[1], listing.per_entry[2], listing.claims);
    return 0;
  }
  if (argc == 2 && std::string(argv[1]) == "--pack") {
    bench::PrintPackFigures(bench::MeasurePacking(HostBeside(self, "psarc-pack")));
    return 0;
  }
  if (argc == 2 && std::string(argv[1]) == "--extract-all") {
    const ExtractAllFigures all = MeasureExtractAll(self, HostBeside(self), "");
    PrintExtractAll(all);
    std::printf("summary: extract_all_vs_tar_n=%s extract_all_over_floor=%s "
                "extract_all_over_renaming_floor=%s extract_all_wine_over_floor=%s\n",
                Ratio(all.tar_seconds > 0 ? all.host_seconds / all.tar_seconds : 0).c_str(),
                Ratio(all.files > 0 ? all.host_seconds / BestFloor(all) : 0).c_str(),
                Ratio(all.files > 0 ? all.host_seconds / BestRenamingFloor(all) : 0).c_str(),
                Ratio(all.program_floor_seconds > 0 ? all.host_seconds / BestFloor(all) : 0).c_str());
    return 0;
  }

  const std::size_t kEntrySize = 64u << 20;
  const double mib = static_cast<double>(kEntrySize) / (1 << 20);
  const Bytes mixed = MixedData(kEntrySize);
  const std::filesystem::path archive = TempPath("extract.psarc");

  const archive_builder::BuiltArchive zlib_built = archive_builder::BuildArchive(
      {archive_builder::EntryOf({'e', '\n'}, archive_builder::Storage::kRaw),
       archive_builder::EntryOf(mixed, archive_builder::Storage::kZlib, 9)});
  WriteFile(archive, zlib_built.bytes);
  const ExtractionFigures zlib = MeasureExtraction(plugin, zlib_built, archive, archive_builder::Storage::kZlib);
  const double peak_over_size = PeakOverSize(self, archive);
  const double extract_ratio = zlib.fresh_seconds / zlib.plugin_seconds;
  const double extract_warm_ratio = zlib.warm_seconds / zlib.plugin_seconds;
  const double extract_vs_libdeflate = zlib.libdeflate_seconds / zlib.plugin_seconds;
  std::printf("extract 64 MiB zlib level 9: plug-in %.0f MiB/s; uncompress into fresh memory "
              "%.0f MiB/s, ratio %.2f; into written memory %.0f MiB/s, ratio %.2f; bare "
              "libdeflate into fresh memory %.0f MiB/s, ratio %.2f\n",
              mib / zlib.plugin_seconds, mib / zlib.fresh_seconds, extract_ratio,
              mib / zlib.warm_seconds, extract_warm_ratio, mib / zlib.libdeflate_seconds,
              extract_vs_libdeflate);

  const archive_builder::BuiltArchive raw_built = archive_builder::BuildArchive(
      {archive_builder::EntryOf({'e', '\n'}, archive_builder::Storage::kRaw),
       archive_builder::EntryOf(mixed, archive_builder::Storage::kRaw)});
  WriteFile(archive, raw_built.bytes);
  const ExtractionFigures raw = MeasureExtraction(plugin, raw_built, archive, archive_builder::Storage::kRaw);
  std::filesystem::remove(archive);
  const double raw_ratio = raw.fresh_seconds / raw.plugin_seconds;
  std::printf("extract 64 MiB full raw blocks: plug-in %.0f MiB/s, memcpy into fresh memory "
              "%.0f MiB/s, ratio %.2f\n",
              mib / raw.plugin_seconds, mib / raw.fresh_seconds, raw_ratio);
  std::printf("peak memory of one 64 MiB extraction: %.3f x the entry\n", peak_over_size);

  const LargeEntryFigures large = MeasureLargeEntry(self);
  std::printf("psarc-host extract of a 1 GiB incompressible entry: in spans of %llu MiB %.2f s, "
              "peak %.0f MiB; handed over whole ",
              static_cast<unsigned long long>(host::kDefaultSpanBytes >> 20), large.run_seconds,
              large.run_peak_mib);
  if (large.whole_seconds > 0) {
    std::printf("%.2f s, peak %.0f MiB\n", large.whole_seconds, large.whole_peak_mib);
  } else {
    std::printf("fails\n");
  }

  const ListingFigures listing = MeasureListing(plugin);
  const double* per_entry = listing.per_entry;
  const double claims = listing.claims;

  const ExtractAllFigures all = MeasureExtractAll(self, HostBeside(self), wine_host);
  PrintExtractAll(all);
  bench::PrintPackFigures(bench::MeasurePacking(HostBeside(self, "psarc-pack")));
  bench::HostStreamFigures streams;
  if (!host::FileNamesFollowWindowsRules()) {
    streams = bench::MeasureHostStreams(HostBeside(self), HostBeside(self, "psarc-pack"), wine_host);
  }
  bench::PrintHostStreamFigures(streams);

  std::printf("summary: extract_ratio=%.2f extract_warm_ratio=%.2f extract_vs_libdeflate=%.2f "
              "raw_ratio=%.2f large_entry_peak_mib=%.0f large_entry_vs_whole=%s "
              "list_ns_per_entry_1k=%.0f list_ns_per_entry_100k=%.0f list_ns_per_entry_1m=%.0f "
              "peak_over_size=%.3f list_ns_per_entry_claims_20k=%.0f extract_all_vs_tar_1=%s "
              "extract_all_vs_tar_n=%s extract_all_wine_vs_tar_n=%s extract_all_over_floor=%s "
              "extract_all_over_renaming_floor=%s extract_all_wine_over_floor=%s %s\n",
              extract_ratio, extract_warm_ratio, extract_vs_libdeflate, raw_ratio,
              large.run_peak_mib,
              Ratio(large.whole_seconds > 0 ? large.whole_seconds / large.run_seconds : 0).c_str(),
              per_entry[0], per_entry[1],
              per_entry[2], peak_over_size, claims,
              Ratio(all.tar_seconds > 0 ? all.host_one_job_seconds / all.tar_seconds : 0).c_str(),
              Ratio(all.tar_seconds > 0 ? all.host_seconds / all.tar_seconds : 0).c_str(),
              Ratio(all.tar_seconds > 0 ? all.wine_seconds / all.tar_seconds : 0).c_str(),
              Ratio(all.files > 0 ? all.host_seconds / BestFloor(all) : 0).c_str(),
              Ratio(all.files > 0 ? all.host_seconds / BestRenamingFloor(all) : 0).c_str(),
              Ratio(all.program_floor_seconds > 0 ? all.host_seconds / BestFloor(all) : 0).c_str(),
              bench::HostStreamSummary(streams).c_str());
  return 0;
}
