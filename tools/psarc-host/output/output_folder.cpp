#include "tools/psarc-host/output/output_folder.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>

#include "tools/common/output/output_plan.h"
#include "tools/common/system/native_path.h"
#include "tools/common/system/system_error.h"
#include "tools/common/temporary/temporary_names.h"

namespace host {
namespace {

// A stop asked for mid-file is noticed between pieces of this size.
constexpr std::size_t kWritePiece = std::size_t{16} << 20;
// A name that is taken, then gone when looked at, then taken again: someone else is busy there.
constexpr int kMaxVanishings = 4;
// A written file is read back in pieces of this size to be held against one found at its name.
constexpr std::size_t kReadBackPiece = 64 * 1024;

std::string Join(const std::string& folder, const std::string& name) {
  return folder.empty() ? name : folder + "/" + name;
}

std::string Quoted(const std::string& path) { return "\"" + path + "\""; }

std::string LastComponent(const std::string& path) { return path.substr(path.rfind('/') + 1); }

WriteAnswer Answer(WriteOutcome outcome, std::string relative, std::string reason = {}) {
  WriteAnswer answer;
  answer.outcome = outcome;
  answer.relative = std::move(relative);
  answer.reason = std::move(reason);
  return answer;
}

WriteAnswer Failed(const std::string& relative, const std::string& what, SystemCode code) {
  WriteAnswer answer = Answer(WriteOutcome::kFailed, relative, what + ": " + SystemReason(code));
  answer.no_space = IsNoSpace(code);
  return answer;
}

// A file from before, read beside the entry's bytes as they are written, to tell whether it
// holds them already.
class Comparison {
 public:
  // False when it cannot be read: it then differs.
  bool Open(const OutputDirectory& folder, std::string_view name) {
    same_ = earlier_.Open(folder, name);
    if (same_) buffer_.resize(kComparedPiece);
    return same_;
  }

  void Take(const std::uint8_t* bytes, std::size_t length) {
    while (same_ && length > 0) {
      const std::size_t piece = std::min(length, buffer_.size());
      std::size_t got = 0;
      for (std::size_t read = 1; got < piece && read > 0; got += read) {
        read = earlier_.Read(buffer_.data() + got, piece - got);
      }
      same_ = got == piece && std::memcmp(buffer_.data(), bytes, piece) == 0;
      bytes += piece;
      length -= piece;
    }
  }

  // Every byte taken so far matched.
  bool Matching() const { return same_; }

  // Every byte taken matched, and the file ends where they did.
  bool Same() {
    std::uint8_t more = 0;
    return same_ && earlier_.Read(&more, 1) == 0;
  }

 private:
  static constexpr std::size_t kComparedPiece = 64 * 1024;
  EarlierFile earlier_;
  std::vector<std::uint8_t> buffer_;
  bool same_ = false;
};

// Whether the file at `name` in `folder` holds the bytes `file` was written with, read back
// from its start: for a file found at the name only once this one is whole.
bool HoldsWhatWasWritten(const OutputDirectory& folder, const std::string& name,
                         TemporaryFile& file) {
  Comparison comparison;
  if (!comparison.Open(folder, name)) return false;
  std::vector<std::uint8_t> piece(kReadBackPiece);
  for (std::uint64_t offset = 0; comparison.Matching();) {
    std::size_t read = 0;
    SystemCode error = 0;
    if (!file.ReadAt(offset, piece.data(), piece.size(), &read, &error)) return false;
    if (read == 0) return comparison.Same();
    comparison.Take(piece.data(), read);
    offset += read;
  }
  return false;
}

// Removes a temporary file unless it was given its name.
class TemporaryName {
 public:
  TemporaryName(const OutputDirectory& made_in, TemporaryFile& file, std::string_view name)
      : made_in_(made_in), file_(file), name_(name) {}
  TemporaryName(const TemporaryName&) = delete;
  TemporaryName& operator=(const TemporaryName&) = delete;
  ~TemporaryName() {
    if (!named_) file_.Discard(made_in_, name_);
  }
  void Named() { named_ = true; }

 private:
  const OutputDirectory& made_in_;
  TemporaryFile& file_;
  std::string_view name_;
  bool named_ = false;
};

}  // namespace

const TemporaryForm& HostTemporaryForm() {
  static const TemporaryForm form(std::string(kTemporaryPrefix), true);
  return form;
}

bool IsTemporaryName(std::string_view name) { return HostTemporaryForm().Takes(name); }

OutputFolder::OutputFolder(std::string path, const std::string& archive,
                           const std::atomic<bool>& stop)
    : path_(std::move(path)), archive_(IdentityOfFile(archive)), stop_(stop) {}

OutputFolder::~OutputFolder() {
  // Every temporary is gone by now, each removed by the write that made it.
  if (temporaries_ == nullptr) return;
  temporaries_.reset();
  folders_.at("").directory->RemoveEmptyFolder(names_.RunName());
}

void OutputFolder::RemoveEmptyFoldersItMade() {
  if (temporaries_ != nullptr) {
    temporaries_.reset();
    folders_.at("").directory->RemoveEmptyFolder(names_.RunName());
  }
  // A folder's path sorts after its parent's: from the back, each comes before its parent. Each
  // is let go of first, as Windows removes no folder that is held; one that holds anything stays.
  for (auto folder = folders_.rbegin(); folder != folders_.rend(); ++folder) {
    const std::string& relative = folder->first;
    if (relative.empty() || folder->second.directory == nullptr) continue;
    folder->second.directory.reset();
    if (folder->second.existed) continue;
    const std::size_t slash = relative.rfind('/');
    const Folder& parent = folders_.at(slash == std::string::npos ? "" : relative.substr(0, slash));
    if (parent.directory != nullptr) parent.directory->RemoveEmptyFolder(relative.substr(slash + 1));
  }
  Folder& root = folders_.at("");
  const bool made = !root.existed && root.directory != nullptr;
  root.directory.reset();
  std::error_code not_empty;
  if (!made || !std::filesystem::remove(std::filesystem::u8path(NativePath(path_, "")), not_empty)) {
    return;
  }
  for (const std::filesystem::path& parent : missing_parents_) {
    if (!std::filesystem::remove(parent, not_empty)) return;
  }
}

bool OutputFolder::Open(std::string* reason) {
  // The folders above DIR that its making will make, as the user named them.
  std::filesystem::path dir = std::filesystem::u8path(path_).lexically_normal();
  if (!dir.has_filename()) dir = dir.parent_path();  // "out/" names "out"
  std::error_code unknown;
  for (std::filesystem::path parent = dir.parent_path();
       parent.has_relative_path() && !std::filesystem::exists(parent, unknown) && !unknown;
       parent = parent.parent_path()) {
    missing_parents_.push_back(parent);
  }
  bool existed = false;
  SystemCode error = 0;
  std::unique_ptr<OutputDirectory> root = OutputDirectory::OpenRoot(path_, &existed, &error);
  if (root == nullptr) {
    *reason = "cannot use the output folder " + path_ + ": " + SystemReason(error);
    return false;
  }
  if (existed) root->RemoveLeftovers(HostTemporaryForm());
  Claim(root->Key());
  temporaries_ = root->MakeTemporaryFolder(names_.RunName());
  folders_[""].directory = std::move(root);
  folders_[""].existed = existed;
  return true;
}

std::vector<std::string> OutputFolder::PrepareFolders(const std::vector<std::string>& relative_paths) {
  std::vector<std::string> failures;
  for (const std::string& relative : relative_paths) {
    const std::size_t slash = relative.rfind('/');
    if (slash != std::string::npos) OpenFolder(relative.substr(0, slash), &failures);
  }
  return failures;
}

const OutputFolder::Folder& OutputFolder::OpenFolder(const std::string& relative,
                                                     std::vector<std::string>* failures) {
  const auto known = folders_.find(relative);
  if (known != folders_.end()) return known->second;
  const std::size_t slash = relative.rfind('/');
  const std::string parent_path = slash == std::string::npos ? "" : relative.substr(0, slash);
  const std::string name = slash == std::string::npos ? relative : relative.substr(slash + 1);
  const Folder& parent = OpenFolder(parent_path, failures);
  Folder folder;
  if (parent.directory == nullptr) {
    // Only the first folder that cannot be used is reported; those below it go with it.
    folder.refusal = parent.refusal;
    return folders_[relative] = std::move(folder);
  }
  bool existed = false;
  NodeKind in_the_way = NodeKind::kNone;
  SystemCode error = 0;
  folder.directory = parent.directory->OpenChild(name, &existed, &in_the_way, &error);
  if (folder.directory != nullptr) {
    folder.existed = existed;
    if (existed) folder.directory->RemoveLeftovers(HostTemporaryForm());
    Claim(folder.directory->Key());
    return folders_[relative] = std::move(folder);
  }
  switch (in_the_way) {
    case NodeKind::kLink:
      folder.refusal = "the folder " + Quoted(relative) + " is a link; it is not entered";
      break;
    case NodeKind::kFile:
      folder.refusal = "a file stands where the folder " + Quoted(relative) + " should be";
      break;
    case NodeKind::kOther:
      folder.refusal = "a device, FIFO or socket stands where the folder " + Quoted(relative) +
                       " should be";
      break;
    default:
      folder.refusal = "cannot create the folder " + Quoted(relative) + ": " + SystemReason(error);
  }
  failures->push_back(folder.refusal);
  return folders_[relative] = std::move(folder);
}

const OutputFolder::Folder* OutputFolder::FolderOf(std::string_view relative,
                                                   std::string_view* name) const {
  const std::size_t slash = relative.rfind('/');
  *name = slash == std::string_view::npos ? relative : relative.substr(slash + 1);
  const auto found =
      folders_.find(slash == std::string_view::npos ? std::string_view() : relative.substr(0, slash));
  return found == folders_.end() ? nullptr : &found->second;
}

// FNV-1a over the key's bytes, 64 bits on every build: two keys of a run of millions of files
// share a hash about once in 10^7 runs, and then a file from elsewhere is only moved aside as if
// it were the run's, never one of the run's replaced.
std::uint64_t OutputFolder::KeyHash(const std::string& key) {
  std::uint64_t hash = 14695981039346656037u;
  for (const char c : key) hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211u;
  return hash;
}

std::size_t OutputFolder::KeyHashes::SlotOf(std::uint64_t hash) const {
  const std::size_t mask = slots_.size() - 1;
  std::size_t slot = static_cast<std::size_t>(hash ^ (hash >> 32)) & mask;
  while (slots_[slot] != 0 && slots_[slot] != hash) slot = (slot + 1) & mask;
  return slot;
}

void OutputFolder::KeyHashes::Insert(std::uint64_t hash) {
  if (hash == 0) hash = 1;
  if ((count_ + 1) * 4 > slots_.size() * 3) {
    std::vector<std::uint64_t> old(std::max<std::size_t>(64, slots_.size() * 2), 0);
    old.swap(slots_);
    for (const std::uint64_t kept : old) {
      if (kept != 0) slots_[SlotOf(kept)] = kept;
    }
  }
  std::uint64_t& slot = slots_[SlotOf(hash)];
  if (slot == 0) ++count_;
  slot = hash;
}

bool OutputFolder::KeyHashes::Contains(std::uint64_t hash) const {
  if (hash == 0) hash = 1;
  return !slots_.empty() && slots_[SlotOf(hash)] == hash;
}

bool OutputFolder::IsOurs(const std::string& key) {
  const std::uint64_t hash = KeyHash(key);
  const OutputDirectory* folder = nullptr;
  std::string name;
  {
    std::lock_guard<std::mutex> lock(claims_mutex_);
    if (claimed_files_.Contains(hash)) return true;
    const auto found = claims_.find(hash);
    if (found == claims_.end()) return false;
    if (found->second.folder == nullptr) return true;
    folder = found->second.folder;
    name.assign(claimed_names_, static_cast<std::size_t>(found->second.name_at),
                found->second.name_length);
  }
  // A file is not held once named, and where its key is a bare number (a file system that gives
  // no handles) a file of another run may have been given that number since this one went: it
  // is ours only while the name this run gave it still holds it.
  return KeyHash(folder->Inspect(name, archive_).key) == hash;
}

void OutputFolder::Claim(const std::string& key) {
  std::lock_guard<std::mutex> lock(claims_mutex_);
  claims_[KeyHash(key)] = Claimed();
}

void OutputFolder::ClaimFile(const std::string& key, const OutputDirectory& folder,
                             std::string_view name) {
  // A key that tells a file from any later one needs no name to be checked against: a run of
  // millions of files keeps a few words a file.
  const bool tells_apart = KeyTellsFilesApart(key);
  const std::uint64_t hash = KeyHash(key);
  std::lock_guard<std::mutex> lock(claims_mutex_);
  if (tells_apart) {
    claimed_files_.Insert(hash);
    return;
  }
  Claimed& claimed = claims_[hash];
  claimed.folder = &folder;
  claimed.name_at = claimed_names_.size();
  claimed.name_length = static_cast<std::uint32_t>(name.size());
  claimed_names_.append(name);
}

std::string OutputFolder::Refusal(const std::string& relative) const {
  std::string_view name;
  const Folder* folder = FolderOf(relative, &name);
  if (folder == nullptr) return "its folder was never made";
  return folder->refusal;
}

bool OutputFolder::HoldsEarlierFile(const std::string& relative) {
  std::string_view name_view;
  const Folder* folder = FolderOf(relative, &name_view);
  if (folder == nullptr || folder->directory == nullptr) return false;
  const std::string name(name_view);
  if (folder->directory->Inspect(name, archive_).kind != NodeKind::kFile) return false;
  // Alone, no rename of this run is half-way between taking a name and claiming it.
  std::unique_lock<std::shared_mutex> alone(settling_);
  const Node node = folder->directory->Inspect(name, archive_);
  return node.kind == NodeKind::kFile && !node.is_archive && !IsOurs(node.key);
}

// A file from before the run, not this run's own and not the archive, stands at `name`.
bool OutputFolder::IsEarlierFile(const Folder& folder, std::string_view name) {
  // A folder this run made holds nothing from before: no look-up for its files.
  if (!folder.existed) return false;
  const Node node = folder.directory->Inspect(std::string(name), archive_);
  return node.kind == NodeKind::kFile && !node.is_archive && !IsOurs(node.key);
}

bool WholeContents::Next(const std::uint8_t** bytes, std::size_t* length) {
  *bytes = bytes_;
  *length = static_cast<std::size_t>(size_);
  size_ = 0;
  return true;
}

WriteAnswer OutputFolder::Write(const std::string& relative, const std::uint8_t* bytes,
                                std::uint64_t size, EarlierFileChooser* chooser) {
  WholeContents contents(bytes, size);
  return Write(relative, contents, chooser);
}

WriteAnswer OutputFolder::Write(const std::string& relative, FileContents& contents,
                                EarlierFileChooser* chooser) {
  std::string_view name;
  const Folder* folder = FolderOf(relative, &name);
  if (folder == nullptr || folder->directory == nullptr) {
    return Answer(WriteOutcome::kRefused, relative,
                  folder == nullptr ? "its folder was never made" : folder->refusal);
  }
  if (stop_) return Answer(WriteOutcome::kStopped, relative, "the run was stopped");
  const OutputDirectory& directory = *folder->directory;
  const OutputDirectory& home = temporaries_ != nullptr ? *temporaries_ : directory;
  const std::string folder_path =
      relative.size() > name.size() ? relative.substr(0, relative.size() - name.size() - 1) : "";

  // A later run removes what has the form of a temporary's name, so an entry named so lands as
  // "_psarc-host-partial-...", of the same length.
  std::string unreserved;
  if (IsTemporaryName(name)) {
    unreserved = "_" + std::string(name.substr(1));
    name = unreserved;
  }
  const auto named = [&](WriteAnswer answer) {
    if (unreserved.empty() || answer.outcome != WriteOutcome::kWritten) return answer;
    return Answer(WriteOutcome::kRenamed, Join(folder_path, unreserved),
                  "names of the form \"" + std::string(kTemporaryPrefix) +
                      "N-...\" are this host's temporaries");
  };

  // The calls for one file: create it where nothing else can reach it (exclusively, under a
  // fresh name of this run's when it needs one), write, give it its name refusing a name that
  // is taken, close.
  TemporaryFile file;
  SystemCode error = 0;
  std::string temporary_buffer;
  std::string_view temporary;
  for (;;) {
    temporary = names_.FileName(next_temporary_++, temporary_buffer);
    if (file.Create(home, temporary, Naming::kNamelessWhereItCan, &error)) break;
    if (!IsAlreadyThere(error)) return Failed(relative, "cannot create " + Quoted(relative), error);
  }
  TemporaryName pending(home, file, temporary);
  std::optional<Comparison> comparison;
  const bool earlier = IsEarlierFile(*folder, name);
  if (earlier) comparison.emplace().Open(directory, name);
  for (;;) {
    const std::uint8_t* bytes = nullptr;
    std::size_t size = 0;
    if (stop_) return Answer(WriteOutcome::kStopped, relative, "the run was stopped");
    if (!contents.Next(&bytes, &size)) {
      return Answer(WriteOutcome::kAbandoned, relative, "its bytes did not all come");
    }
    if (size == 0) break;
    for (std::size_t done = 0; done < size;) {
      if (stop_) return Answer(WriteOutcome::kStopped, relative, "the run was stopped");
      const std::size_t piece = std::min(size - done, kWritePiece);
      if (!file.Write(bytes + done, piece, &error)) {
        return Failed(relative, "cannot write " + Quoted(relative), error);
      }
      if (comparison) comparison->Take(bytes + done, piece);
      done += piece;
    }
  }
  // Chosen before the name is sought, so that nobody is asked while a name is settled.
  EarlierFileChoice choice = EarlierFileChoice::kReplace;
  if (earlier) {
    if (comparison->Same()) {
      return Answer(WriteOutcome::kUnchanged, relative,
                    Quoted(relative) + " holds the entry's bytes already");
    }
    // Windows replaces no file that is open.
    comparison.reset();
    if (chooser != nullptr) choice = chooser->Choose(relative);
    if (choice == EarlierFileChoice::kKeep) {
      return Answer(WriteOutcome::kSkipped, relative,
                    "kept " + Quoted(relative) + ", which was there before");
    }
  }
  WriteAnswer settled;
  if (choice != EarlierFileChoice::kBeside) {
    std::shared_lock<std::shared_mutex> free_name(settling_);
    // The file system's answer to a name is asked once at a time for names it may take as one:
    // Wine's rename that refuses a taken name is not atomic against its look-up without case.
    std::lock_guard<std::mutex> alike(
        name_stripes_[(FoldedNameHash(name) ^ std::hash<const void*>()(&directory)) %
                      name_stripes_.size()]);
    if (file.Name(home, temporary, directory, name, IfTaken::kRefuse, &error)) {
      ClaimFile(file.Key(), directory, name);
      settled = Answer(WriteOutcome::kWritten, {});
    }
  }
  if (settled.outcome != WriteOutcome::kWritten) {
    if (choice != EarlierFileChoice::kBeside && !IsAlreadyThere(error)) {
      return Failed(relative, "cannot write " + Quoted(relative), error);
    }
    settled = Settle(*folder, home, file, temporary, folder_path, std::string(name), chooser,
                     earlier ? &choice : nullptr);
    if (settled.outcome != WriteOutcome::kWritten && settled.outcome != WriteOutcome::kRenamed) {
      return settled;
    }
  }
  pending.Named();
  if (!file.Close(&error)) {
    // Named but perhaps not whole: it must not stay under its name.
    directory.Remove(settled.relative.empty() ? std::string(name) : LastComponent(settled.relative));
    return Failed(relative, "cannot write " + Quoted(relative), error);
  }
  return named(std::move(settled));
}

// The final name is taken. What stands there decides: a file or folder of this run moves this
// file aside to "name (N)"; a file from before the run goes as `chosen` says, or, found only now,
// is left as it is when it holds this file's bytes and goes as `chooser` chooses otherwise (null:
// replaced); a link is replaced, its target never touched; a folder, a device and the archive
// itself are refused.
WriteAnswer OutputFolder::Settle(const Folder& folder, const OutputDirectory& home,
                                 TemporaryFile& file, std::string_view temporary,
                                 const std::string& folder_path, const std::string& name,
                                 EarlierFileChooser* chooser, const EarlierFileChoice* chosen) {
  std::unique_lock<std::shared_mutex> alone(settling_);
  const OutputDirectory& directory = *folder.directory;
  const std::string planned = Join(folder_path, name);
  std::string candidate = name;
  int vanishings = 0;
  bool beside_earlier = false;  // numbered beside a file from before, not one of this run
  const auto next_numbered = [&] {
    unsigned& next = next_number_[planned];
    next = std::max(next, 2u);
    return NumberedName(name, next++);
  };
  for (;;) {
    SystemCode error = 0;
    const std::string relative = Join(folder_path, candidate);
    if (file.Name(home, temporary, directory, candidate, IfTaken::kRefuse, &error)) {
      ClaimFile(file.Key(), directory, candidate);
      if (candidate == name) return Answer(WriteOutcome::kWritten, relative);
      return Answer(WriteOutcome::kRenamed, relative,
                    beside_earlier
                        ? Quoted(planned) + " was there before and is kept"
                        : "the file system takes " + Quoted(planned) + " for a file of this run");
    }
    if (!IsAlreadyThere(error)) return Failed(planned, "cannot name " + Quoted(relative), error);
    const Node node = directory.Inspect(candidate, archive_);
    if (node.kind == NodeKind::kNone) {
      if (++vanishings < kMaxVanishings) continue;
      return Failed(planned, "cannot name " + Quoted(relative), error);
    }
    // A numbered name is only ever taken when free: what stands there is not replaced.
    if (IsOurs(node.key) || candidate != name) {
      candidate = next_numbered();
      continue;
    }
    if (node.is_archive) {
      return Answer(WriteOutcome::kRefused, planned, Quoted(planned) + " is the archive being read");
    }
    if (node.kind == NodeKind::kFolder) {
      return Answer(WriteOutcome::kRefused, planned,
                    "a folder stands where the file " + Quoted(planned) + " should be");
    }
    if (node.kind == NodeKind::kOther) {
      return Answer(WriteOutcome::kRefused, planned,
                    "a device, FIFO or socket stands at " + Quoted(planned) + "; it is not opened");
    }
    if (node.kind == NodeKind::kFile) {
      // No look was made for it (a folder this run made), or it came after the look: another
      // run of the same archive, most often, which wrote the same bytes.
      if (chosen == nullptr && HoldsWhatWasWritten(directory, candidate, file)) {
        return Answer(WriteOutcome::kUnchanged, planned,
                      Quoted(planned) + " holds the entry's bytes already");
      }
      const EarlierFileChoice choice = chosen != nullptr   ? *chosen
                                       : chooser != nullptr ? chooser->Choose(planned)
                                                            : EarlierFileChoice::kReplace;
      if (choice == EarlierFileChoice::kKeep) {
        return Answer(WriteOutcome::kSkipped, planned,
                      "kept " + Quoted(planned) + ", which was there before");
      }
      if (choice == EarlierFileChoice::kBeside) {
        beside_earlier = true;
        candidate = next_numbered();
        continue;
      }
    }
    if (!file.Name(home, temporary, directory, candidate, IfTaken::kReplace, &error)) {
      return Failed(planned, "cannot replace " + Quoted(planned), error);
    }
    ClaimFile(file.Key(), directory, candidate);
    WriteAnswer replaced = Answer(WriteOutcome::kWritten, planned);
    replaced.replaced = true;
    return replaced;
  }
}

}  // namespace host
