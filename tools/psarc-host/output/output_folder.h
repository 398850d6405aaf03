#pragma once

// output/: writing entries into DIR, where the tools' output plan says: the folder that owns
// every rule of writing, and the writer in the background.

#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <map>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "tools/common/temporary/held_temporary.h"
#include "tools/common/temporary/temporary_names.h"

// The one place through which extract writes into DIR, and which holds every rule of doing so:
// nothing is written through a link or into a FIFO or device, the archive being read is never
// replaced, each file appears under its name only when whole, two entries never share a file
// whatever names the file system takes as one, a file that was there before is left as it is when
// it holds the entry's bytes already, and is otherwise replaced or kept as chosen.
namespace host {

// What the names of this host's temporaries begin with: a run's name is
// ".psarc-host-partial-PID-RANDOM", and each of its files adds "-N".
inline constexpr std::string_view kTemporaryPrefix = ".psarc-host-partial-";
const TemporaryForm& HostTemporaryForm();
// True when `name` has the form of a run's name or of one of its files' names.
bool IsTemporaryName(std::string_view name);

enum class WriteOutcome {
  kWritten,  // at the planned path
  kRenamed,  // beside a file of this run the file system took the planned name for, or beside
             // a file from before that is kept (EarlierFileChoice::kBeside)
  kSkipped,  // a file that was there before the run is kept (EarlierFileChoice::kKeep)
  kUnchanged,  // a file not of this run's at the path (there before the run, or put there by
               // another run meanwhile) holds the entry's bytes: left as it is
  kRefused,  // the path is not the run's to write: a link, a folder, a device, the archive
  kFailed,   // the system failed a call; `reason` gives its words
  kStopped,  // the run was stopped before the file was whole; nothing of it is left
  kAbandoned,  // its bytes did not all come (FileContents::Next failed); nothing of it is left
};

struct WriteAnswer {
  WriteOutcome outcome = WriteOutcome::kFailed;
  std::string relative;     // where the file is now, when renamed
  std::string reason;       // for every outcome but kWritten
  bool no_space = false;    // a failure for lack of room: later files would fail alike
  bool replaced = false;    // written in the place of a file that was there before the run
};

// What becomes of a file that was in DIR before the run and holds other bytes than its entry.
enum class EarlierFileChoice {
  kReplace,  // the entry's file takes its place
  kKeep,     // it stays as it is; the entry is not written
  kBeside,   // it stays as it is; the entry lands beside it, under a numbered name
};

// Chooses for each such file, from the writers' threads, once its entry's bytes are known to
// differ from it.
class EarlierFileChooser {
 public:
  virtual ~EarlierFileChooser() = default;
  // `relative`: where the file stands under DIR.
  virtual EarlierFileChoice Choose(const std::string& relative) = 0;
};

// A file's bytes as they come, piece by piece: an entry decoded whole, or its runs as they are
// decoded, so that the file is written while the rest is still decoding.
class FileContents {
 public:
  virtual ~FileContents() = default;
  // The next piece, valid until the next call; `length` 0 once the file is whole. False when the
  // rest will not come: the file is then given up.
  virtual bool Next(const std::uint8_t** bytes, std::size_t* length) = 0;
};

// Bytes held whole, handed over as one piece.
class WholeContents final : public FileContents {
 public:
  WholeContents(const std::uint8_t* bytes, std::uint64_t size) : bytes_(bytes), size_(size) {}
  bool Next(const std::uint8_t** bytes, std::size_t* length) override;

 private:
  const std::uint8_t* bytes_;
  std::uint64_t size_;  // what is still to come
};

class OutputFolder {
 public:
  // `stop`: set from elsewhere to end writes under way; each removes what it had begun.
  OutputFolder(std::string path, const std::string& archive, const std::atomic<bool>& stop);
  OutputFolder(const OutputFolder&) = delete;
  OutputFolder& operator=(const OutputFolder&) = delete;
  ~OutputFolder();

  // Opens DIR, made when missing; false with the reason when it cannot be used.
  bool Open(std::string* reason);
  // Makes and opens the folders that the files at `relative_paths` go into, parents first,
  // before any file is written. Returns one line for each folder that cannot be used; its files
  // are refused when written.
  std::vector<std::string> PrepareFolders(const std::vector<std::string>& relative_paths);

  // After a run that was stopped, once every write has ended: removes the folders this run made
  // that are still empty, deepest first, DIR and the parents it made for DIR too. Nothing is
  // written after.
  void RemoveEmptyFoldersItMade();

  // Why nothing can be written at `relative` (its folder is a link, a file stands where it
  // should be, ...), or empty when a write may go ahead.
  std::string Refusal(const std::string& relative) const;

  // True when a file that was in DIR before the run stands at `relative`: with --skip-existing
  // the entry need not even be decoded.
  bool HoldsEarlierFile(const std::string& relative);

  // Writes `bytes` as the file at `relative`. Safe to call from several threads at once. A file
  // that was there before is read beside the bytes as they are written, and one found at the
  // name only when the file is named is read against the file: when it holds them, it is left
  // as it is; otherwise `chooser` decides what becomes of it (null: it is replaced).
  WriteAnswer Write(const std::string& relative, const std::uint8_t* bytes, std::uint64_t size,
                    EarlierFileChooser* chooser = nullptr);
  // The same with the bytes as `contents` hands them over.
  WriteAnswer Write(const std::string& relative, FileContents& contents,
                    EarlierFileChooser* chooser = nullptr);

 private:
  struct Folder {
    std::unique_ptr<OutputDirectory> directory;  // null when the folder cannot be used
    std::string refusal;                         // why not
    bool existed = false;  // there before the run: it may hold files from before
  };

  const Folder* FolderOf(std::string_view relative, std::string_view* name) const;
  const Folder& OpenFolder(const std::string& relative, std::vector<std::string>* failures);
  bool IsOurs(const std::string& key);
  // A folder of this run's, held open while it runs: its key is its own till then.
  void Claim(const std::string& key);
  // A file this run gave `name` in `folder`.
  void ClaimFile(const std::string& key, const OutputDirectory& folder, std::string_view name);
  bool IsEarlierFile(const Folder& folder, std::string_view name);
  WriteAnswer Settle(const Folder& folder, const OutputDirectory& home, TemporaryFile& file,
                     std::string_view temporary, const std::string& folder_path,
                     const std::string& name, EarlierFileChooser* chooser,
                     const EarlierFileChoice* chosen);

  const std::string path_;
  // The folders above DIR that were missing as the run began, deepest first: made with DIR.
  std::vector<std::filesystem::path> missing_parents_;
  const FileIdentity archive_;
  const std::atomic<bool>& stop_;

  // By path under DIR ("" is DIR), found by a view of a file's path; fixed once prepared.
  std::map<std::string, Folder, std::less<>> folders_;
  // Where temporaries are made: a folder of this run's own in DIR, or, when null, each file's
  // folder.
  std::unique_ptr<OutputDirectory> temporaries_;
  const TemporaryNames names_{HostTemporaryForm()};
  std::atomic<std::uint64_t> next_temporary_{0};

  // Renames that take a free name hold this shared; deciding about a name that is taken holds
  // it alone, so that every file of this run is claimed by the time its name is looked at.
  std::shared_mutex settling_;
  // Renames of names with one folded hash in one folder go one at a time (FoldedNameHash).
  std::array<std::mutex, 64> name_stripes_;
  struct Claimed {
    const OutputDirectory* folder = nullptr;  // a file's folder; null for a folder
    std::uint64_t name_at = 0;                // the name this run gave the file, in claimed_names_
    std::uint32_t name_length = 0;
  };
  // Hashes of keys, open addressing, a word each and a quarter free: a run of millions of files
  // keeps about ten bytes a file.
  class KeyHashes {
   public:
    void Insert(std::uint64_t hash);
    bool Contains(std::uint64_t hash) const;

   private:
    std::size_t SlotOf(std::uint64_t hash) const;
    std::vector<std::uint64_t> slots_;  // 0: free; a hash of 0 is kept as 1
    std::size_t count_ = 0;
  };
  static std::uint64_t KeyHash(const std::string& key);
  std::mutex claims_mutex_;
  // By the hash of the key: the files whose key alone tells them apart, then the folders and
  // the other files of this run.
  KeyHashes claimed_files_;
  std::unordered_map<std::uint64_t, Claimed> claims_;
  std::string claimed_names_;  // one after another; under claims_mutex_
  std::unordered_map<std::string, unsigned> next_number_;  // per taken path; under `settling_`
};

}  // namespace host
