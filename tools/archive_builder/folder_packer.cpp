#include "tools/archive_builder/folder_packer.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <system_error>

#include "tools/archive_builder/archive_head.h"
#include "tools/archive_builder/md5.h"

namespace archive_builder {
namespace {

namespace fs = std::filesystem;

struct FileToPack {
  fs::path path;
  std::string name;    // as the names block holds it
  std::uint64_t size;  // when the folder was read; a file that changes after is refused
};

std::string Reason() { return errno != 0 ? std::strerror(errno) : "unknown error"; }

std::uint64_t BlocksFor(std::uint64_t size) { return (size + kBlockSize - 1) / kBlockSize; }

// Lists what will be packed, sorted by name; symbolic links and anything else that is not a
// regular file are left out and reported. The archive itself, when it lies in the folder, is left
// out too.
bool ScanFolder(const PackRequest& request, std::vector<FileToPack>* files,
                std::vector<std::string>* skipped, std::string* problem) {
  std::error_code error;
  const bool archive_exists = fs::exists(request.archive, error);
  fs::recursive_directory_iterator item(request.folder, error);
  for (; !error && item != fs::recursive_directory_iterator(); item.increment(error)) {
    const std::string name = item->path().lexically_relative(request.folder).generic_u8string();
    const fs::file_status status = item->symlink_status(error);
    if (error) break;
    if (fs::is_directory(status)) continue;
    if (fs::is_symlink(status)) {
      skipped->push_back(name + " (a symbolic link)");
      continue;
    }
    if (!fs::is_regular_file(status)) {
      skipped->push_back(name + " (not a regular file)");
      continue;
    }
    if (archive_exists && fs::equivalent(item->path(), request.archive, error)) {
      skipped->push_back(name + " (the archive being written)");
      continue;
    }
    if (name.find('\n') != std::string::npos) {
      *problem = "a name holding a line feed cannot be stored: \"" + name + "\"";
      return false;
    }
    const std::uint64_t size = item->file_size(error);
    if (error) break;
    if (size > kMaxFortyBit) {
      *problem = name + " is too large for an archive entry";
      return false;
    }
    files->push_back(FileToPack{item->path(), name, size});
  }
  if (error) {
    *problem = "cannot read the folder " + request.folder.u8string() + ": " + error.message();
    return false;
  }
  std::sort(files->begin(), files->end(),
            [](const FileToPack& a, const FileToPack& b) { return a.name < b.name; });
  return true;
}

// The archive being written, under a temporary name beside its own: it takes the archive's
// name only once whole, so a failure or an interruption leaves an archive that was there before
// as it was, and no half-written one behind.
class ArchiveOutput {
 public:
  explicit ArchiveOutput(fs::path path)
      : path_(std::move(path)), temporary_(TemporaryPathBeside(path_)) {
    errno = 0;
    stream_.open(temporary_, std::ios::binary | std::ios::trunc);
    opened_ = stream_.is_open();
  }
  ArchiveOutput(const ArchiveOutput&) = delete;
  ArchiveOutput& operator=(const ArchiveOutput&) = delete;
  ~ArchiveOutput() {
    if (kept_ || !opened_) return;
    stream_.close();
    std::error_code ignored;
    fs::remove(temporary_, ignored);
  }

  bool Write(const std::uint8_t* bytes, std::size_t count) {
    errno = 0;
    stream_.write(reinterpret_cast<const char*>(bytes), static_cast<std::streamsize>(count));
    return static_cast<bool>(stream_);
  }
  bool WriteAtStart(const Bytes& bytes) {
    errno = 0;
    // The seek writes out what the stream still holds; a failure there keeps its errno.
    stream_.seekp(0);
    return stream_ && Write(bytes.data(), bytes.size());
  }
  // Closes the archive and gives it its name; false, with errno set, when either fails.
  bool Finish() {
    errno = 0;
    stream_.close();
    if (stream_.fail()) return false;
    std::error_code error;
    fs::rename(temporary_, path_, error);
    std::error_code ignored;
    if (error && fs::is_regular_file(fs::symlink_status(path_, ignored))) {
      // Windows' rename does not replace an existing file: the archive --force asked to replace
      // goes first. Anything else standing there (a folder) stays, and the pack fails.
      fs::remove(path_, ignored);
      fs::rename(temporary_, path_, error);
    }
    if (error) {
      errno = error.value();
      return false;
    }
    kept_ = true;
    return true;
  }
  bool IsOpen() const { return opened_; }

 private:
  static fs::path TemporaryPathBeside(const fs::path& path) {
    fs::path temporary = path;
    temporary += ".partial-" + std::to_string(std::random_device{}());
    return temporary;
  }

  fs::path path_;
  fs::path temporary_;
  std::ofstream stream_;
  bool opened_ = false;
  bool kept_ = false;
};

// Streams one stored form of each block to the archive and notes its table value.
class BlockStreamer {
 public:
  BlockStreamer(ArchiveOutput& output, std::uint64_t data_start, int level, Storage storage)
      : output_(output), offset_(data_start), level_(level), storage_(storage) {}

  std::uint64_t Offset() const { return offset_; }
  std::uint32_t BlockIndex() const { return static_cast<std::uint32_t>(values_.size()); }
  const std::vector<std::uint32_t>& Values() const { return values_; }

  bool Put(const StoredBlock& block) {
    if (!output_.Write(block.stored.data(), block.stored.size())) return false;
    offset_ += block.stored.size();
    values_.push_back(block.table_value);
    return true;
  }

  // Reads `file` block by block; false with the reason when it cannot be read or no longer has
  // the size it had when the folder was read.
  bool PutFile(const FileToPack& file, std::string* problem) {
    errno = 0;
    std::ifstream in(file.path, std::ios::binary);
    if (!in) {
      *problem = "cannot read " + file.name + ": " + Reason();
      return false;
    }
    for (std::uint64_t left = file.size; left > 0;) {
      const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(left, kBlockSize));
      decoded_.resize(count);
      errno = 0;
      in.read(reinterpret_cast<char*>(decoded_.data()), static_cast<std::streamsize>(count));
      if (in.bad()) {
        *problem = "cannot read " + file.name + ": " + Reason();
        return false;
      }
      if (static_cast<std::size_t>(in.gcount()) != count) {
        *problem = file.name + " shrank while it was being packed";
        return false;
      }
      if (!Put(StoreBlock(decoded_, storage_, level_))) {
        *problem = "cannot write the archive: " + Reason();
        return false;
      }
      left -= count;
    }
    if (in.peek() != std::ifstream::traits_type::eof()) {
      *problem = file.name + " grew while it was being packed";
      return false;
    }
    return true;
  }

 private:
  ArchiveOutput& output_;
  std::uint64_t offset_;
  int level_;
  Storage storage_;
  std::vector<std::uint32_t> values_;
  Bytes decoded_;  // one block, reused
};

bool WriteZeros(ArchiveOutput& output, std::uint64_t count) {
  const Bytes zeros(kBlockSize, 0);
  for (std::uint64_t left = count; left > 0;) {
    const auto piece = static_cast<std::size_t>(std::min<std::uint64_t>(left, zeros.size()));
    if (!output.Write(zeros.data(), piece)) return false;
    left -= piece;
  }
  return true;
}

}  // namespace

PackOutcome PackFolder(const PackRequest& request) {
  PackOutcome outcome;
  std::vector<FileToPack> files;
  if (!ScanFolder(request, &files, &outcome.skipped, &outcome.problem)) return outcome;

  std::string names;
  for (const FileToPack& file : files) {
    if (!names.empty()) names += '\n';
    names += file.name;
  }
  const std::vector<StoredBlock> names_blocks =
      SplitIntoBlocks(Bytes(names.begin(), names.end()), Storage::kSmallest, 9);
  std::uint64_t block_count = names_blocks.size();
  for (const FileToPack& file : files) block_count += BlocksFor(file.size);
  const ArchiveOptions options;
  std::uint32_t toc_length = 0;
  if (!TocLengthFor(files.size() + 1, block_count, options, &toc_length)) {
    outcome.problem = "too many files or blocks for one archive";
    return outcome;
  }

  std::error_code error;
  if (!request.force && fs::exists(fs::symlink_status(request.archive, error))) {
    outcome.problem = request.archive.u8string() + " exists; --force replaces it";
    return outcome;
  }
  ArchiveOutput output(request.archive);
  if (!output.IsOpen()) {
    outcome.problem = "cannot create " + request.archive.u8string() + ": " + Reason();
    return outcome;
  }
  const std::uint64_t head_length = HeadLength(files.size() + 1, block_count);
  if (!WriteZeros(output, head_length)) {
    outcome.problem = "cannot write the archive: " + Reason();
    return outcome;
  }

  BlockStreamer streamer(output, head_length, request.level, request.storage);
  std::vector<TocEntry> toc;
  toc.push_back(TocEntry{Digest{}, 0, names.size(), head_length});
  for (const StoredBlock& block : names_blocks) {
    if (!streamer.Put(block)) {
      outcome.problem = "cannot write the archive: " + Reason();
      return outcome;
    }
  }
  for (const FileToPack& file : files) {
    toc.push_back(TocEntry{Md5Of(file.name), streamer.BlockIndex(), file.size, streamer.Offset()});
    if (streamer.Offset() > kMaxFortyBit) {
      outcome.problem = "the archive grew past what its offsets can address";
      return outcome;
    }
    if (!streamer.PutFile(file, &outcome.problem)) return outcome;
  }
  if (!output.WriteAtStart(EncodeHead(toc, streamer.Values(), options)) || !output.Finish()) {
    outcome.problem = "cannot write the archive: " + Reason();
    return outcome;
  }
  outcome.packed = true;
  outcome.files = files.size();
  return outcome;
}

}  // namespace archive_builder
