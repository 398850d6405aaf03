// psarc-bench: extraction and listing speed of the plug-in against the floor that zlib and
// memcpy set, peak memory of one extraction, and extract-all through psarc-host.
//   psarc-bench [--host PATH]
// The last line sums it up for scripts.

#include <sys/stat.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include "memory/platform.h"
#include "plugin/host_interface.h"
#include "tests/support/plugin_driver.h"
#include "tests/support/temp_file.h"
#include "tools/archive_builder/archive_builder.h"

namespace {

using fixture::Bytes;
using Clock = std::chrono::steady_clock;

// Heap bytes in use, and their peak, counted by this program's operator new.
std::atomic<std::size_t> heap_in_use{0};
std::atomic<std::size_t> heap_peak{0};

double BestSeconds(int rounds, const std::function<void()>& run) {
  double best = 1e30;
  for (int i = 0; i < rounds; ++i) {
    const auto start = Clock::now();
    run();
    best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
  }
  return best;
}

// Text, structured records and incompressible runs, as game archives mix them.
Bytes MixedData(std::size_t size) {
  Bytes out;
  out.reserve(size);
  std::uint32_t seed = 1;
  while (out.size() < size) {
    const Bytes text = fixture::PatternBytes(48 * 1024, seed++);
    out.insert(out.end(), text.begin(), text.end());
    for (std::uint32_t r = 0; r < 1024; ++r) {
      const std::uint32_t record[4] = {r, r * 3 + seed, 0x3F800000u, seed};
      const auto* bytes = reinterpret_cast<const std::uint8_t*>(record);
      out.insert(out.end(), bytes, bytes + sizeof record);
    }
    const Bytes noise = fixture::NoiseBytes(16 * 1024, seed++);
    out.insert(out.end(), noise.begin(), noise.end());
  }
  out.resize(size);
  return out;
}

struct Listed {
  fixture::BuiltArchive built;
  testing_support::Listed listing;
};

struct ExtractionFigures {
  double plugin_seconds;
  double baseline_seconds;
  double peak_bytes;
};

ExtractionFigures MeasureExtraction(const Bytes& decoded, fixture::Storage storage) {
  const fixture::BuiltArchive built = fixture::BuildArchive(
      {fixture::EntryOf({'e', '\n'}, fixture::Storage::kRaw), fixture::EntryOf(decoded, storage)});
  const testing_support::Listed listed = testing_support::ListThroughExports(built.bytes);
  if (listed.count != 2) {
    std::fprintf(stderr, "psarc-bench: listing failed\n");
    std::exit(1);
  }
  const ArchiveEntryRecord record = listed.records[1];
  const std::uint8_t* data = built.bytes.data() + record.data_offset;

  ExtractionFigures figures{};
  figures.plugin_seconds = BestSeconds(5, [&] {
    ArchiveEntryRecord entry = record;
    QdxMemoryHandle contents = nullptr;
    if (QDX_GetFile(0, data, &entry, &contents) != kQdxSuccess) std::exit(1);
    platform::FreeMovable(contents);
  });

  Bytes output(decoded.size());
  std::vector<std::pair<std::size_t, std::uint32_t>> blocks;  // stored offset, stored length
  std::size_t at = 0;
  for (const fixture::StoredBlock& block : fixture::SplitIntoBlocks(decoded, storage)) {
    blocks.emplace_back(at, static_cast<std::uint32_t>(block.stored.size()));
    at += block.stored.size();
  }
  figures.baseline_seconds = BestSeconds(5, [&] {
    std::size_t out = 0;
    for (const auto& [offset, length] : blocks) {
      if (storage == fixture::Storage::kZlib) {
        uLongf produced = static_cast<uLongf>(std::min<std::size_t>(65536, output.size() - out));
        uncompress(output.data() + out, &produced, data + offset, length);
        out += produced;
      } else {
        std::memcpy(output.data() + out, data + offset, length);
        out += length;
      }
    }
  });

  // Peak of one extraction: heap in use at its highest, plus the block handed to the host.
  ArchiveEntryRecord entry = record;
  QdxMemoryHandle contents = nullptr;
  const std::size_t heap_before = heap_in_use;
  heap_peak = heap_before;
  if (QDX_GetFile(0, data, &entry, &contents) != kQdxSuccess) std::exit(1);
  figures.peak_bytes =
      static_cast<double>(heap_peak - heap_before) + platform::SizeOfMovable(contents);
  platform::FreeMovable(contents);
  return figures;
}

double ListingNanosecondsPerEntry(std::size_t entry_count) {
  std::string names;
  std::vector<fixture::EntrySpec> entries(1);
  std::uint32_t state = 7;
  const fixture::StoredBlock small_block = fixture::RawBlock(fixture::PatternBytes(16, 3));
  for (std::size_t i = 0; i < entry_count; ++i) {
    state = state * 1103515245u + 12345u;
    // 30 to 80 bytes, as real archives name their files.
    const std::size_t length = 30 + (state >> 16) % 51;
    std::string name = "data/area_" + std::to_string(i % 97) + "/obj_" + std::to_string(i) + "_";
    if (name.size() + 4 < length) name.append(length - name.size() - 4, 'x');
    name += ".bin";
    names += name + "\n";
    entries.push_back({16, {small_block}});
  }
  entries[0] = fixture::EntryOf(Bytes(names.begin(), names.end()), fixture::Storage::kZlib, 6);
  const fixture::BuiltArchive built = fixture::BuildArchive(entries);
  testing_support::TempArchiveFile file(built.bytes);
  const SourceDescriptor source{file.Handle(), built.bytes.data()};
  const int rounds = entry_count >= 1000000 ? 3 : 5;
  const double seconds = BestSeconds(rounds, [&] {
    QdxMemoryHandle listing = nullptr;
    std::int32_t count = 0;
    if (QDX_GetArchiveInfo(&source, &listing, &count) != kQdxSuccess ||
        static_cast<std::size_t>(count) != entry_count + 1) {
      std::fprintf(stderr, "psarc-bench: listing of %zu entries failed\n", entry_count);
      std::exit(1);
    }
    platform::FreeMovable(listing);
  });
  return seconds * 1e9 / static_cast<double>(entry_count + 1);
}

double ExtractAllNanosecondsPerByte(const std::string& host, std::size_t* decoded_total) {
  std::vector<fixture::NamedFile> files;
  for (int i = 0; i < 1536; ++i) {
    files.push_back({"set_" + std::to_string(i % 16) + "/file_" + std::to_string(i) + ".dat",
                     MixedData(96 * 1024 + static_cast<std::size_t>(i) * 97)});
  }
  *decoded_total = 0;
  for (const auto& file : files) *decoded_total += file.contents.size();
  const fixture::BuiltArchive built = fixture::BuildNamedArchive(files, 6);
  const std::string archive = testing_support::WriteTempFile(built.bytes);
  const std::filesystem::path out = std::filesystem::temp_directory_path() / "psarc-bench-out";
  const std::string command = "'" + host + "' extract '" + archive + "' '" + out.string() + "'";
  const double seconds = BestSeconds(3, [&] {
    std::filesystem::remove_all(out);
    if (std::system(command.c_str()) != 0) {
      std::fprintf(stderr, "psarc-bench: %s failed\n", command.c_str());
      std::exit(1);
    }
  });
  std::filesystem::remove_all(out);
  std::filesystem::remove(archive);
  return seconds * 1e9 / static_cast<double>(*decoded_total);
}

}  // namespace

void* operator new(std::size_t size) {
  void* pointer = std::malloc(size + 16);
  if (pointer == nullptr) throw std::bad_alloc();
  *static_cast<std::size_t*>(pointer) = size;
  const std::size_t now = heap_in_use += size;
  std::size_t peak = heap_peak;
  while (now > peak && !heap_peak.compare_exchange_weak(peak, now)) {
  }
  return static_cast<char*>(pointer) + 16;
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return operator new(size);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept {
  return operator new(size, tag);
}
void operator delete(void* pointer) noexcept {
  if (pointer == nullptr) return;
  char* block = static_cast<char*>(pointer) - 16;
  heap_in_use -= *reinterpret_cast<std::size_t*>(block);
  std::free(block);
}
void operator delete[](void* pointer) noexcept { operator delete(pointer); }
void operator delete(void* pointer, std::size_t) noexcept { operator delete(pointer); }
void operator delete[](void* pointer, std::size_t) noexcept { operator delete(pointer); }

int main(int argc, char** argv) {
  std::string host = (std::filesystem::path(argv[0]).parent_path() / "psarc-host").string();
  if (argc == 3 && std::string(argv[1]) == "--host") host = argv[2];

  const std::size_t kEntrySize = 64u << 20;
  const Bytes mixed = MixedData(kEntrySize);
  const ExtractionFigures zlib_figures = MeasureExtraction(mixed, fixture::Storage::kZlib);
  const double mib = static_cast<double>(kEntrySize) / (1 << 20);
  const double extract_ratio = zlib_figures.baseline_seconds / zlib_figures.plugin_seconds;
  std::printf("extract 64 MiB zlib level 9: plug-in %.0f MiB/s, uncompress %.0f MiB/s, ratio %.2f\n",
              mib / zlib_figures.plugin_seconds, mib / zlib_figures.baseline_seconds, extract_ratio);

  const ExtractionFigures raw_figures = MeasureExtraction(mixed, fixture::Storage::kRaw);
  const double raw_ratio = raw_figures.baseline_seconds / raw_figures.plugin_seconds;
  std::printf("extract 64 MiB full raw blocks: plug-in %.0f MiB/s, memcpy %.0f MiB/s, ratio %.2f\n",
              mib / raw_figures.plugin_seconds, mib / raw_figures.baseline_seconds, raw_ratio);

  const double peak_over_size = zlib_figures.peak_bytes / static_cast<double>(kEntrySize);
  std::printf("peak memory of one 64 MiB extraction: %.1f MiB, %.2f x the entry\n",
              zlib_figures.peak_bytes / (1 << 20), peak_over_size);

  double per_entry[3];
  const std::size_t counts[3] = {1000, 100000, 1000000};
  for (int i = 0; i < 3; ++i) {
    per_entry[i] = ListingNanosecondsPerEntry(counts[i]);
    std::printf("listing %zu entries: %.0f ns per entry\n", counts[i], per_entry[i]);
  }

  std::size_t decoded_total = 0;
  const double ns_per_byte = ExtractAllNanosecondsPerByte(host, &decoded_total);
  std::printf("extract-all through psarc-host, %zu MiB in 1536 files: %.2f ns per decoded byte\n",
              decoded_total >> 20, ns_per_byte);

  std::printf("summary: extract_ratio=%.2f raw_ratio=%.2f list_ns_per_entry_1k=%.0f "
              "list_ns_per_entry_100k=%.0f list_ns_per_entry_1m=%.0f peak_over_size=%.2f\n",
              extract_ratio, raw_ratio, per_entry[0], per_entry[1], per_entry[2], peak_over_size);
  return 0;
}
