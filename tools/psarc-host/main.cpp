// psarc-host: a small host for the plug-in, driving it the way a host application does.
//   psarc-host [--plugin PATH] info
//   psarc-host [--plugin PATH] list [--tsv] ARCHIVE
//   psarc-host [--plugin PATH] extract ARCHIVE DIR
//   psarc-host [--plugin PATH] cat ARCHIVE ENTRY     (ENTRY: a listed name, or #N)

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "memory/platform.h"
#include "tools/psarc-host/host_system.h"
#include "tools/psarc-host/plugin_module.h"

namespace {

enum ExitStatus : int {
  kExitSuccess = 0,
  kExitUsageOrIo = 1,
  kExitNotRecognised = 2,
  kExitCannotRead = 3,
  kExitNoMemory = 4,
};

constexpr const char kUsage[] =
    "usage: psarc-host [--plugin PATH] info\n"
    "       psarc-host [--plugin PATH] list [--tsv] ARCHIVE\n"
    "       psarc-host [--plugin PATH] extract ARCHIVE DIR\n"
    "       psarc-host [--plugin PATH] cat ARCHIVE ENTRY\n";

int StatusOfResult(std::int32_t result) {
  if (result == kQdxNoMemory) return kExitNoMemory;
  return result == kQdxSuccess ? kExitSuccess : kExitCannotRead;
}

std::string DescribeResult(std::int32_t result) {
  if (result == kQdxNoMemory) return "the plug-in could not obtain memory (result 1)";
  if (result == kQdxBadInput) return "the plug-in cannot read it (result 10)";
  return "the plug-in answered result " + std::to_string(result);
}

// A block the plug-in handed over; the host owns it and frees it with GlobalFree.
class HostBlock {
 public:
  explicit HostBlock(QdxMemoryHandle handle) : handle_(handle) {}
  HostBlock(const HostBlock&) = delete;
  HostBlock& operator=(const HostBlock&) = delete;
  ~HostBlock() {
    if (handle_ != nullptr) platform::FreeMovable(handle_);
  }

  // Copies the block's first `byte_count` bytes out.
  std::vector<std::uint8_t> Copy(std::size_t byte_count) const {
    std::vector<std::uint8_t> bytes(byte_count);
    if (byte_count == 0) return bytes;
    const void* address = platform::LockMovable(handle_);
    std::memcpy(bytes.data(), address, byte_count);
    platform::UnlockMovable(handle_);
    return bytes;
  }

 private:
  QdxMemoryHandle handle_;
};

class ArchiveFile {
 public:
  explicit ArchiveFile(const std::string& path) : file_(host::OpenArchiveFile(path)) {}
  ArchiveFile(const ArchiveFile&) = delete;
  ArchiveFile& operator=(const ArchiveFile&) = delete;
  ~ArchiveFile() { host::CloseArchiveFile(file_); }

  bool IsOpen() const { return file_ != nullptr; }
  platform::FileHandle Handle() const { return file_; }

  std::vector<std::uint8_t> Read(std::uint64_t offset, std::size_t byte_count) const {
    std::vector<std::uint8_t> bytes(byte_count);
    const std::uint32_t got = platform::ReadAt(file_, offset, bytes.data(),
                                               static_cast<std::uint32_t>(byte_count));
    bytes.resize(got);
    return bytes;
  }

  std::uint64_t Length() const {
    std::uint64_t length = 0;
    return platform::FileLength(file_, &length) ? length : 0;
  }

 private:
  platform::FileHandle file_;
};

struct Listing {
  std::vector<ArchiveEntryRecord> records;
};

void PrintFailure(const std::string& archive, const std::string& what) {
  std::fprintf(stderr, "psarc-host: %s: %s\n", archive.c_str(), what.c_str());
}

// Recognises and lists the archive, copying the records out of the listing block.
int ListArchive(PluginModule& plugin, const std::string& path, const ArchiveFile& file,
                Listing* listing) {
  std::vector<std::uint8_t> header = file.Read(0, 32);
  header.resize(32, 0);
  SourceDescriptor source{file.Handle(), header.data()};
  std::int32_t supported = 0;
  const std::int32_t recognised = plugin.is_supported(&source, 1, &supported);
  if (recognised != kQdxSuccess) {
    PrintFailure(path, DescribeResult(recognised));
    return StatusOfResult(recognised);
  }
  if (supported == 0) {
    PrintFailure(path, "not recognised as a PSARC archive with zlib blocks");
    return kExitNotRecognised;
  }
  QdxMemoryHandle entries = nullptr;
  std::int32_t count = 0;
  const std::int32_t listed = plugin.get_archive_info(&source, &entries, &count);
  if (listed != kQdxSuccess) {
    PrintFailure(path, "cannot list: " + DescribeResult(listed));
    return StatusOfResult(listed);
  }
  HostBlock block(entries);
  const std::vector<std::uint8_t> bytes =
      block.Copy(static_cast<std::size_t>(count) * sizeof(ArchiveEntryRecord));
  listing->records.resize(static_cast<std::size_t>(count));
  if (count > 0) std::memcpy(listing->records.data(), bytes.data(), bytes.size());
  return kExitSuccess;
}

// Reads the entry's stored bytes as a host does and asks the plug-in to decode them.
std::int32_t ExtractEntry(PluginModule& plugin, const ArchiveFile& file,
                          const ArchiveEntryRecord& listed, std::vector<std::uint8_t>* contents) {
  ArchiveEntryRecord entry = listed;
  const std::uint64_t length = file.Length();
  const std::uint64_t available = entry.data_offset < length ? length - entry.data_offset : 0;
  // Never read past the file: the plug-in then sees the entry's true stored length.
  entry.stored_size = std::min(entry.stored_size, available);
  // Block-decoded records take their stored bytes; a record of another format is copied `size`
  // bytes long. Whatever lies past the end of the file reads as zero.
  const std::size_t handed_over =
      entry.format_id == kFormatPsarcZlib
          ? static_cast<std::size_t>(entry.stored_size)
          : static_cast<std::size_t>(static_cast<std::uint32_t>(entry.size));
  std::vector<std::uint8_t> stored = file.Read(
      entry.data_offset, static_cast<std::size_t>(std::min<std::uint64_t>(handed_over, available)));
  stored.resize(std::max<std::size_t>(handed_over, 1), 0);
  QdxMemoryHandle handle = nullptr;
  const std::int32_t result = plugin.get_file(0, stored.data(), &entry, &handle);
  if (result != kQdxSuccess) return result;
  HostBlock block(handle);
  *contents = block.Copy(static_cast<std::size_t>(entry.size));
  return kQdxSuccess;
}

std::string FormatBytes(double bytes) {
  char text[32];
  if (bytes >= 1024.0 * 1024.0) {
    std::snprintf(text, sizeof text, "%.1f MiB", bytes / (1024.0 * 1024.0));
  } else {
    std::snprintf(text, sizeof text, "%.1f KiB", bytes / 1024.0);
  }
  return text;
}

class ProgressBar {
 public:
  ProgressBar(std::size_t total) : total_(total), shown_(host::StderrIsTerminal()) {}

  void Update(std::size_t done, std::uint64_t bytes) {
    if (!shown_) return;
    const double seconds = std::chrono::duration<double>(Clock::now() - start_).count();
    const int width = 30;
    const int filled = total_ == 0 ? width : static_cast<int>(done * width / total_);
    std::fprintf(stderr, "\r[%s%s] %zu/%zu entries, %s, %s/s", std::string(filled, '#').c_str(),
                 std::string(width - filled, ' ').c_str(), done, total_,
                 FormatBytes(static_cast<double>(bytes)).c_str(),
                 FormatBytes(seconds > 0 ? bytes / seconds : 0).c_str());
    std::fflush(stderr);
  }

  void Finish() {
    if (shown_) std::fputc('\n', stderr);
  }

 private:
  using Clock = std::chrono::steady_clock;
  std::size_t total_;
  bool shown_;
  Clock::time_point start_ = Clock::now();
};

// DIR joined with the entry's name, split at both separators; false for a name that would
// reach outside DIR.
bool OutputPathFor(const std::filesystem::path& folder, const char* name,
                   std::filesystem::path* path) {
  std::filesystem::path joined = folder;
  std::string component;
  bool any = false;
  for (const char* c = name;; ++c) {
    if (*c == '/' || *c == '\\' || *c == '\0') {
      if (component == "..") return false;
      if (!component.empty() && component != ".") {
        joined /= std::filesystem::u8path(component);
        any = true;
      }
      component.clear();
      if (*c == '\0') break;
    } else {
      component += *c;
    }
  }
  if (!any || std::strchr(name, ':') != nullptr) return false;
  *path = joined;
  return true;
}

bool WriteFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  std::error_code error;
  std::filesystem::create_directories(path.parent_path(), error);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

int RunInfo(PluginModule& plugin) {
  PluginInfoRecord info{};
  plugin.get_plugin_info(&info);
  std::printf("name: %s\nauthor: %s\nversion: %s\nvalue_a: %" PRId32 "\nvalue_b: %" PRId32 "\n",
              info.name, info.author, info.version, info.value_a, info.value_b);
  const std::int32_t counts[] = {info.pattern_count_1, info.pattern_count_2};
  for (std::int32_t kind = 1; kind <= 2; ++kind) {
    for (std::int32_t index = 0; index < counts[kind - 1]; ++index) {
      std::int32_t description_length = 0;
      std::int32_t pattern_length = 0;
      if (plugin.get_supported_ext(kind, index, nullptr, &description_length, nullptr,
                                   &pattern_length) != kQdxSuccess) {
        continue;
      }
      std::vector<char> description(static_cast<std::size_t>(description_length) + 1, '\0');
      std::vector<char> pattern(static_cast<std::size_t>(pattern_length) + 1, '\0');
      description_length += 1;
      pattern_length += 1;
      plugin.get_supported_ext(kind, index, description.data(), &description_length,
                               pattern.data(), &pattern_length);
      std::printf("pattern (kind %" PRId32 "): %s\t%s\n", kind, description.data(), pattern.data());
    }
  }
  return kExitSuccess;
}

int RunList(PluginModule& plugin, const std::string& path, bool tsv) {
  ArchiveFile file(path);
  if (!file.IsOpen()) {
    PrintFailure(path, "cannot open");
    return kExitUsageOrIo;
  }
  Listing listing;
  const int status = ListArchive(plugin, path, file, &listing);
  if (status != kExitSuccess) return status;
  if (!tsv) std::printf("%6s  %12s  %12s  %s\n", "index", "size", "stored", "name");
  for (std::size_t i = 0; i < listing.records.size(); ++i) {
    const ArchiveEntryRecord& record = listing.records[i];
    if (tsv) {
      std::printf("%zu\t%" PRIu64 "\t%" PRIu64 "\t%" PRIu64 "\t%" PRIu32 "\t%s\n", i, record.size,
                  record.stored_size, record.data_offset, record.first_block, record.name);
    } else {
      std::printf("%6zu  %12" PRIu64 "  %12" PRIu64 "  %s\n", i, record.size, record.stored_size,
                  record.name);
    }
  }
  return kExitSuccess;
}

int RunExtract(PluginModule& plugin, const std::string& path, const std::string& folder) {
  ArchiveFile file(path);
  if (!file.IsOpen()) {
    PrintFailure(path, "cannot open");
    return kExitUsageOrIo;
  }
  Listing listing;
  const int status = ListArchive(plugin, path, file, &listing);
  if (status != kExitSuccess) return status;
  int worst = kExitSuccess;
  ProgressBar progress(listing.records.size());
  std::uint64_t bytes_done = 0;
  for (std::size_t i = 0; i < listing.records.size(); ++i) {
    const ArchiveEntryRecord& record = listing.records[i];
    const std::string label = "entry #" + std::to_string(i) + " \"" + record.name + "\"";
    std::filesystem::path target;
    std::vector<std::uint8_t> contents;
    bool path_made = false;
    try {
      path_made = OutputPathFor(std::filesystem::u8path(folder), record.name, &target);
    } catch (const std::exception&) {
      // Names are bytes; one that is no valid text on this system cannot become a path.
    }
    if (!path_made) {
      PrintFailure(path, label + ": name would leave the output folder");
      worst = std::max(worst, static_cast<int>(kExitUsageOrIo));
    } else if (const std::int32_t result = ExtractEntry(plugin, file, record, &contents);
               result != kQdxSuccess) {
      PrintFailure(path, label + ": " + DescribeResult(result));
      worst = std::max(worst, StatusOfResult(result));
    } else if (!WriteFile(target, contents)) {
      PrintFailure(path, label + ": cannot write " + target.u8string());
      worst = std::max(worst, static_cast<int>(kExitUsageOrIo));
    } else {
      bytes_done += contents.size();
    }
    progress.Update(i + 1, bytes_done);
  }
  progress.Finish();
  return worst;
}

int RunCat(PluginModule& plugin, const std::string& path, const std::string& wanted) {
  ArchiveFile file(path);
  if (!file.IsOpen()) {
    PrintFailure(path, "cannot open");
    return kExitUsageOrIo;
  }
  Listing listing;
  const int status = ListArchive(plugin, path, file, &listing);
  if (status != kExitSuccess) return status;
  std::size_t index = listing.records.size();
  if (wanted.size() > 1 && wanted[0] == '#') {
    char* end = nullptr;
    const unsigned long long number = std::strtoull(wanted.c_str() + 1, &end, 10);
    if (*end == '\0') index = static_cast<std::size_t>(number);
  } else {
    for (std::size_t i = 0; i < listing.records.size(); ++i) {
      if (wanted == listing.records[i].name) {
        index = i;
        break;
      }
    }
  }
  if (index >= listing.records.size()) {
    PrintFailure(path, "no entry " + wanted);
    return kExitUsageOrIo;
  }
  std::vector<std::uint8_t> contents;
  const std::int32_t result = ExtractEntry(plugin, file, listing.records[index], &contents);
  if (result != kQdxSuccess) {
    PrintFailure(path, "entry " + wanted + ": " + DescribeResult(result));
    return StatusOfResult(result);
  }
  std::fwrite(contents.data(), 1, contents.size(), stdout);
  return std::fflush(stdout) == 0 ? kExitSuccess : kExitUsageOrIo;
}

int Usage() {
  std::fputs(kUsage, stderr);
  return kExitUsageOrIo;
}

int Run(int argc, char** argv) {
  // Listings and entry bytes go out exactly as they are, LF line ends on every platform.
  host::UseBinaryStdout();
  std::vector<std::string> args(argv + 1, argv + argc);
  std::string plugin_path = PluginModule::DefaultPath();
  if (args.size() >= 2 && args[0] == "--plugin") {
    plugin_path = args[1];
    args.erase(args.begin(), args.begin() + 2);
  }
  if (args.empty()) return Usage();

  PluginModule plugin;
  std::string error;
  if (!plugin.Load(plugin_path, &error)) {
    std::fprintf(stderr, "psarc-host: %s\n", error.c_str());
    return kExitUsageOrIo;
  }
  const std::string& command = args[0];
  if (command == "info" && args.size() == 1) return RunInfo(plugin);
  if (command == "list" && args.size() == 2) return RunList(plugin, args[1], false);
  if (command == "list" && args.size() == 3 && args[1] == "--tsv") {
    return RunList(plugin, args[2], true);
  }
  if (command == "extract" && args.size() == 3) return RunExtract(plugin, args[1], args[2]);
  if (command == "cat" && args.size() == 3) return RunCat(plugin, args[1], args[2]);
  return Usage();
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return Run(argc, argv);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "psarc-host: %s\n", error.what());
    return kExitUsageOrIo;
  }
}
