/*
 * Remakes an existing archive with new files in it, rewriting only what differs. Prepare matches
 * files to entries, gives each entry a fate, starts comparing files of unchanged size and plans
 * the layout; Write then follows the layout's rows, and Close releases the original. A comparison
 * may still be running when Write begins: pair_of_entry_ keeps its number until Resolve turns the
 * result into a fate and a count. Entry 0 is the names block, so files are matched from entry 1
 * on. Write needs a Prepare that succeeded, with its inputs still alive.
 */
#include "tools/psarc-pack/repack.h"

#include <algorithm>
#include <cstring>

#include "psarc/format.h"
#include "tools/common/console/display_text.h"
#include "tools/common/system/name_comparison.h"
#include "tools/common/system/native_path.h"
#include "tools/psarc-pack/repack_writer.h"

namespace archive_builder {
namespace {

std::string Shown(const std::string& text) { return "\"" + host::EscapeControls(text) + "\""; }

// What psarc-host would say of an archive it cannot open, in psarc-pack's words.
std::string OpenFailureText(const std::string& original, const host::OpenFailure& failure) {
  using Kind = host::OpenFailure::Kind;
  if (failure.kind == Kind::kCannotOpen) return "cannot open " + Shown(original) + ": " + failure.reason;
  if (failure.kind == Kind::kListing) return Shown(original) + ": cannot list: " + failure.reason;
  return Shown(original) + ": " + failure.reason;
}

}  // namespace

Repack::Repack(const PackRequest& request, const std::atomic<bool>* stop)
    : request_(request), stop_(stop) {}

// Members go in reverse order of declaration: the comparison before the archive it was given, and
// the archive before the plug-in it reads through. Keep that order in the class.
Repack::~Repack() = default;

bool Repack::Fail(std::string problem, std::string* out) {
  *out = std::move(problem);
  return false;
}

bool Repack::Prepare(const PackInputs& inputs, const UnchangedFile& unchanged, std::string* problem) {
  const std::string& like = request_.like;
  std::string error;
  if (!plugin_.Load(PluginModule::DefaultPath(), &error)) {
    return Fail("--like reads " + Shown(like) + " through the plug-in, which cannot be loaded: " + error,
                problem);
  }
  archive_ = std::make_unique<host::Archive>(plugin_, like);
  const host::OpenFailure failure = archive_->Open();
  if (failure.Failed()) return Fail(OpenFailureText(like, failure), problem);
  if (!original_.Read(*archive_, &error)) return Fail(Shown(like) + ": " + error, problem);

  files_ = &inputs.files;
  const host::RecordList records = archive_->Records();
  MatchRules rules;
  rules.windows_rules = host::FileNamesFollowWindowsRules();
  rules.fold_case = (original_.ArchiveFlags() & psarc::kArchiveFlagIgnoreCase) != 0 || host::BackslashSeparatesFolders();
  if (!MatchFiles(records, *files_, rules, &match_, &error)) {
    return Fail(error + " of " + Shown(like) + "; give one of them", problem);
  }

  // Files of another size than their entry's are changed; the others are compared, in the
  // order their entries' stored bytes lie, as the writer comes to them.
  fates_.assign(records.size(), Fate::kCopied);
  rewritten_sizes_.assign(records.size(), 0);
  // kNoFile here means that no comparison is pending, either because none was needed or because
  // Resolve has taken its result.
  pair_of_entry_.assign(records.size(), kNoFile);
  unchanged_ = unchanged;
  std::vector<ComparedPair> pairs;
  for (std::size_t entry = 1; entry < records.size(); ++entry) {
    const std::size_t file = match_.file_of_entry[entry];
    if (file == kNoFile) {
      if (request_.drop_missing) {
        fates_[entry] = Fate::kDropped;
        ++counts_.dropped;
      } else {
        ++counts_.kept;
      }
    } else if ((*files_)[file].item.size != records[entry].size) {
      // A different size settles the matter without reading either side.
      fates_[entry] = Fate::kRewritten;
      rewritten_sizes_[entry] = (*files_)[file].item.size;
      ++counts_.changed;
    } else if (records[entry].size == 0) {
      // Both sides are empty, so there is nothing to compare.
      ++counts_.unchanged;
      if (unchanged_) unchanged_((*files_)[file]);
    } else {
      pairs.push_back({entry, file});
    }
  }
  const std::vector<OriginalEntry>& entries = original_.Entries();
  std::stable_sort(pairs.begin(), pairs.end(), [&](const ComparedPair& a, const ComparedPair& b) {
    return entries[a.entry].data_offset < entries[b.entry].data_offset;
  });
  // Filled after the sort, which settles the pair numbers, and before `pairs` is moved away. If
  // entry 3 lies at offset 900 and entry 5 at 100, entry 5 gets pair 0 and entry 3 pair 1.
  for (std::size_t k = 0; k < pairs.size(); ++k) pair_of_entry_[pairs[k].entry] = k;
  comparison_ = std::make_unique<EntryComparison>(*archive_, *files_, std::move(pairs), request_.jobs, stop_);
  counts_.added = match_.added.size();

  // The names block changes only with the entries it names; then it keeps the original's form.
  const bool absolute = (original_.ArchiveFlags() & psarc::kArchiveFlagAbsoluteNames) != 0;
  std::vector<std::string> added_names;
  std::vector<std::uint64_t> added_sizes;
  for (std::size_t file : match_.added) {
    // The digest is taken of the name as it will stand in the names block, leading slash included.
    // Names, digests and sizes all keep the order of match_.added.
    added_names.push_back((absolute ? "/" : "") + (*files_)[file].name);
    added_digests_.push_back(Md5Of(added_names.back()));
    added_sizes.push_back((*files_)[file].item.size);
  }
  if (counts_.added > 0 || counts_.dropped > 0) {
    NamesText names;
    if (!names.Read(*archive_, &error)) return Fail(Shown(like) + ": " + error, problem);
    if (counts_.added > 0) {
      // Names belong to entries by position. With 10 entries of which 8 are named, an added name
      // would come ninth and fall to entry 9, so entries 9 and 10 must both be dropped for an
      // addition to be accepted.
      for (std::size_t entry = names.NamedEntries() + 1; entry < records.size(); ++entry) {
        if (fates_[entry] == Fate::kDropped) continue;
        return Fail(Shown(like) + ": its names block names " + std::to_string(names.NamedEntries()) +
                        " of its " + std::to_string(records.size() - 1) +
                        " entries, so the names of files added after them would name the others",
                    problem);
      }
    }
    std::vector<bool> kept(records.size());
    for (std::size_t entry = 0; entry < records.size(); ++entry) kept[entry] = fates_[entry] != Fate::kDropped;
    names_ = names.Rebuilt(kept, added_names);
    // The names block is an entry too; its new text is compressed like a changed file, and the
    // layout needs its size.
    fates_[0] = Fate::kRewritten;
    rewritten_sizes_[0] = names_.size();
  }

  // What decides a refusal is known before anything is written: whether an entry that shares
  // its blocks is changed, and, for an original that cannot be laid out anew, whether anything
  // is.
  for (std::size_t entry = 1; entry < records.size(); ++entry) {
    if (pair_of_entry_[entry] == kNoFile) continue;
    // With anything unplaced in the original, every pending comparison is waited for, since a
    // single change decides between a whole copy and a refusal. Otherwise only entries that share
    // blocks are waited for.
    if (!original_.Unplaced().empty() || entries[entry].shared) {
      if (!Resolve(entry, problem)) return false;
    }
  }
  // Taken after the loop above, because Resolve may have raised the count of changed files.
  const bool edits = counts_.changed > 0 || counts_.added > 0 || counts_.dropped > 0;
  if (!edits && !original_.Unplaced().empty()) {
    whole_copy_ = true;
    return true;
  }
  // Entries still being compared are planned as kCopied; Write learns their real fate when it
  // reaches their rows.
  if (!layout_.Plan(original_, fates_, rewritten_sizes_, added_sizes, &error)) {
    return Fail("cannot repack like " + Shown(like) + ": " + error, problem);
  }
  return true;
}

bool Repack::Resolve(std::size_t entry, std::string* problem) {
  const std::size_t pair = pair_of_entry_[entry];
  // Cleared before the wait, so that an entry is resolved and counted once. The caller has to
  // check that a comparison is pending, as `pair` is used as an index.
  pair_of_entry_[entry] = kNoFile;
  const std::size_t file = comparison_->Pairs()[pair].file;
  switch (comparison_->Wait(pair)) {
    case EntryComparison::Result::kSame:
      ++counts_.unchanged;
      if (unchanged_) unchanged_((*files_)[file]);
      return true;
    case EntryComparison::Result::kDifferent:
      fates_[entry] = Fate::kRewritten;
      // Equal to the entry's own size, since only files of that size are compared.
      rewritten_sizes_[entry] = (*files_)[file].item.size;
      ++counts_.changed;
      return true;
    case EntryComparison::Result::kFailed:
      break;
  }
  interrupted_ = comparison_->Interrupted();
  return Fail(interrupted_ ? "interrupted" : Shown(request_.like) + ": " + comparison_->Problem(), problem);
}

bool Repack::Write(ArchiveOutput& output, const FilePacker& pack_file,
                   std::vector<std::uint8_t>* head, std::string* problem) {
  if (whole_copy_) {
    const bool copied = RepackWriter::CopyWhole(*archive_, output, stop_, head, problem);
    // A copy that fails while a stop is requested counts as interrupted, not as an error.
    interrupted_ = !copied && stop_ != nullptr && stop_->load();
    return copied;
  }
  RepackWriter writer(*archive_, original_, layout_, output);
  RepackSettings settings;
  settings.jobs = request_.jobs;
  settings.level = request_.level;
  settings.raw = request_.storage == Storage::kRaw;
  settings.stop = stop_;
  const std::vector<LaidOutRow>& rows = layout_.Rows();
  // Feeds the compressor the new bytes of one row: an added file, a changed file or the names
  // block.
  const auto contents = [&](std::size_t row, OrderedCompressor& compressor) {
    const LaidOutRow& laid = rows[row];
    // `original` has two meanings: for an added row it is an index into match_.added, for any
    // other row the entry's number. `added` must therefore be tested first.
    if (laid.added) return pack_file((*files_)[match_.added[laid.original]], compressor);
    if (laid.original != 0) return pack_file((*files_)[match_.file_of_entry[laid.original]], compressor);
    // Splits the new names text into blocks: one of two and a half blocks is submitted as two full
    // ones and a half.
    for (std::size_t start = 0; start < names_.size(); start += kBlockSize) {
      std::uint8_t* block = compressor.NextBlock();
      // No block means that the compressor has stopped. Its own problem comes first; without one,
      // the output's reason is given.
      if (block == nullptr) {
        *problem = !compressor.FillProblem().empty() ? compressor.FillProblem()
                                                     : "cannot write the archive: " + output.Reason();
        return false;
      }
      const std::size_t count = std::min<std::size_t>(kBlockSize, names_.size() - start);
      std::memcpy(block, names_.data() + start, count);
      compressor.Submit(count);
    }
    return true;
  };
  // Settles a row's fate when the writer comes to it. The result is false only on failure; whether
  // to compress anew goes into `rewrite`.
  const auto decide = [&](std::size_t row, bool* rewrite) {
    const LaidOutRow& laid = rows[row];
    *rewrite = false;
    // Rows with no pending comparison have nothing left to decide here.
    if (laid.added || pair_of_entry_[laid.original] == kNoFile) return true;
    if (!Resolve(laid.original, problem)) return false;
    *rewrite = fates_[laid.original] == Fate::kRewritten;
    return true;
  };
  if (!writer.Write(settings, contents, decide, problem)) {
    // Resolve may already have set the flag from within `decide`, so it is kept rather than
    // overwritten.
    interrupted_ = interrupted_ || writer.Interrupted();
    return false;
  }
  // Every compared entry has stored bytes, which the writer came to.
  for (std::size_t entry = 0; entry < pair_of_entry_.size(); ++entry) {
    if (pair_of_entry_[entry] != kNoFile && !Resolve(entry, problem)) return false;
  }
  *head = writer.Head(added_digests_);
  return true;
}

void Repack::Close() {
  // The comparison goes first, as it was given the archive to read. Counts and Interrupted still
  // answer afterwards.
  comparison_.reset();
  archive_.reset();
}

}  // namespace archive_builder
