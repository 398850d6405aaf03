/*
 * Drives a whole pack in two steps that must run in order: Prepare checks the target, creates the
 * temporary and reads the inputs, then Write streams them into it and finishes the archive. A new
 * archive has its head's length worked out from the file sizes alone, zeros written in its place,
 * and the real head encoded once the stored block lengths are known. With --like, the Repack made
 * in Prepare takes over the writing and calls back into SubmitFile for file data. Failures end as
 * false with their text in outcome_.
 */
#include "tools/psarc-pack/folder_packer.h"

#include <algorithm>
#include <cstring>

#include "tools/archive_builder/archive_head.h"
#include "tools/archive_builder/md5.h"
#include "tools/common/console/display_text.h"
#include "tools/common/system/name_comparison.h"
#include "tools/psarc-pack/archive_output.h"
#include "tools/psarc-pack/input_blocks.h"
#include "tools/psarc-pack/ordered_compressor.h"

namespace archive_builder {
namespace {

// Rounds up: 0 bytes need 0 blocks, 65536 need 1 and 65537 need 2.
std::uint64_t BlocksFor(std::uint64_t size) { return (size + kBlockSize - 1) / kBlockSize; }

std::string Shown(const std::string& text) { return "\"" + host::EscapeControls(text) + "\""; }

bool IsSeparator(char c) { return c == '/' || (c == '\\' && host::BackslashSeparatesFolders()); }

}  // namespace

Packer::Packer(PackRequest request, PackObserver observer)
    : request_(std::move(request)), observer_(std::move(observer)) {}

Packer::~Packer() = default;

const std::string& Packer::TemporaryPath() const {
  // Gives the returned reference something lasting to point to while there is no output yet.
  static const std::string kNone;
  return output_ != nullptr ? output_->TemporaryPath() : kNone;
}

bool Packer::Fail(const std::string& problem) {
  outcome_.problem = problem;
  return false;
}

bool Packer::Prepare() {
  archive_path_ = SystemPath(request_.archive);
  std::string reason;
  const PathItem existing = InspectPath(archive_path_, &reason);
  // Tested before the force flag, so --force does not get past a folder.
  if (existing.kind == NodeKind::kFolder) {
    // "psarc-pack tree new.psarc": the archive and the folder the other way round.
    const bool reversed = request_.inputs.size() == 1 && request_.base_folder.empty() &&
                          InspectPath(SystemPath(request_.inputs[0]), &reason).kind == NodeKind::kNone;
    // Only the plain form with one input and no base folder is taken for a swap; other forms get
    // the general message below.
    if (reversed) {
      return Fail(Shown(request_.archive) + " is a folder and " + Shown(request_.inputs[0]) +
                  " is not there: the archive comes first, as in \"psarc-pack " +
                  host::EscapeControls(request_.inputs[0]) + " " +
                  host::EscapeControls(request_.archive) + "\"");
    }
    return Fail(Shown(request_.archive) + " is a folder; the archive cannot take its place");
  }
  if (existing.kind != NodeKind::kNone && !request_.force) {
    return Fail(Shown(request_.archive) + " exists; --force replaces it");
  }

  std::size_t split = archive_path_.size();
  while (split > 0 && !IsSeparator(archive_path_[split - 1])) --split;
  // "out/new.psarc" splits into "out/" and "new.psarc"; a bare name leaves the folder part empty.
  output_ = std::make_unique<ArchiveOutput>(archive_path_.substr(0, split), archive_path_.substr(split));
  if (!output_->Create()) {
    return Fail("cannot create " + Shown(request_.archive) + ": " + output_->Reason());
  }

  ArchiveFiles archive;
  // Create has to come before ReadInputs, which is given the identity of the temporary as well as
  // that of whatever stands at the archive's path.
  archive.temporary = output_->Identity();
  archive.replaces = existing.kind == NodeKind::kFile;
  archive.existing = existing.identity;
  if (!ReadInputs(request_, archive, &inputs_, &outcome_.problem)) return false;
  outcome_.skipped = inputs_.skipped;
  outcome_.links = inputs_.links;
  if (observer_.inputs_read) observer_.inputs_read(inputs_);
  if (request_.like.empty()) return true;
  repack_ = std::make_unique<Repack>(request_, observer_.stop);
  const bool prepared = repack_->Prepare(inputs_, [&](const FileToPack& file) {
    if (observer_.file_started) observer_.file_started(file);
    if (observer_.file_packed) observer_.file_packed(file);
  }, &outcome_.problem);
  outcome_.interrupted = repack_->Interrupted();
  return prepared;
}

bool Packer::WriteLike() {
  std::vector<std::uint8_t> head;
  std::string problem;
  const bool written = repack_->Write(
      *output_, [&](const FileToPack& file, OrderedCompressor& compressor) { return SubmitFile(file, compressor); },
      &head, &problem);
  if (!written) {
    outcome_.interrupted = outcome_.interrupted || repack_->Interrupted();
    // SubmitFile may have recorded a more exact problem on its way out, such as an unreadable
    // file; the text from the repack is used only when there is none.
    return outcome_.problem.empty() ? Fail(problem) : false;
  }
  // The original may be the archive being replaced.
  repack_->Close();
  bool taken = false;
  if (!output_->Finish(head, request_.force, &taken)) {
    if (taken) return Fail(Shown(request_.archive) + " exists; --force replaces it");
    return Fail("cannot write the archive: " + output_->Reason());
  }
  const RepackCounts& counts = repack_->Counts();
  outcome_.packed = true;
  outcome_.like = true;
  outcome_.repack = counts;
  outcome_.files = counts.unchanged + counts.changed + counts.added;
  outcome_.bytes_in = inputs_.bytes;
  outcome_.bytes_stored = output_->Offset();
  return true;
}

bool Packer::WriteFailure() {
  // The sink reports both cases as a plain false, so the flag it sets is what tells the offset
  // limit from a failed write.
  return Fail(offsets_exhausted_ ? "the archive grew past what its offsets can address"
                                 : "cannot write the archive: " + output_->Reason());
}

bool Packer::StopFailure(const OrderedCompressor& compressor) {
  // A block that could not be filled leaves its own text in the compressor; an empty text means
  // that the sink refused.
  if (!compressor.FillProblem().empty()) return Fail(compressor.FillProblem());
  return WriteFailure();
}

bool Packer::SubmitFile(const FileToPack& file, OrderedCompressor& compressor) {
  const std::uint64_t blocks = BlocksFor(file.item.size);
  // An empty file takes a slot with no bytes, so that it is still checked in its turn.
  for (std::uint64_t index = 0; index < std::max<std::uint64_t>(blocks, 1); ++index) {
    // Looked at before each block, not each file, so a stop takes effect in the middle of a large
    // file.
    if (observer_.stop != nullptr && *observer_.stop) {
      outcome_.interrupted = true;
      return Fail("interrupted");
    }
    // Needed before each Submit although the pointer goes unused here: NextBlock writes out
    // finished blocks and waits until the slot that Submit will take is free.
    if (compressor.NextBlock() == nullptr) return StopFailure(compressor);
    const std::uint64_t start = index * kBlockSize;
    // For a file of 70000 bytes, block 0 has 65536 bytes and block 1, starting at 65536, has the
    // remaining 4464.
    const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(file.item.size - start, kBlockSize));
    const bool first = index == 0;
    // The comparison is >= so that an empty file, with blocks at 0, has its single slot count as
    // both first and last.
    const bool last = index + 1 >= blocks;
    // Both closures outlive this call, so index and count are copied, while file must stay in
    // place until its last block is written. The first runs on a worker, or within Submit when
    // storing raw; the second runs inside a later NextBlock or Finish, so the observer is called
    // on the packing thread and in file order.
    compressor.Submit(
        count,
        [&file, index, count](std::uint8_t* room, std::string* problem) {
          return ReadInputBlock(file, index, count, room, problem);
        },
        [this, &file, first, last, count] {
          if (first && observer_.file_started) observer_.file_started(file);
          if (count > 0 && observer_.blocks_read) observer_.blocks_read(count);
          if (last && observer_.file_packed) observer_.file_packed(file);
        });
  }
  return true;
}

bool Packer::Write() {
  if (repack_ != nullptr) return WriteLike();
  // The same mark goes before the names in the names block and before the names that are digested
  // below; the two must agree.
  const std::string mark = request_.absolute_names ? "/" : "";
  std::string names;
  for (const FileToPack& file : inputs_.files) {
    if (!names.empty()) names += '\n';
    names += mark + file.name;
  }
  // Counted from uncompressed sizes, so the head's length is fixed before any data is read.
  // ReadInputBlock fails on a file whose size has changed since, which keeps this count true.
  std::uint64_t block_count = BlocksFor(names.size());
  for (const FileToPack& file : inputs_.files) block_count += BlocksFor(file.item.size);
  // The extra entry is the names block, which takes toc[0]; file i therefore goes to toc[i + 1].
  const std::uint64_t entry_count = inputs_.files.size() + 1;
  ArchiveOptions options;
  options.archive_flags = (request_.ignore_case ? psarc::kArchiveFlagIgnoreCase : 0) |
                          (request_.absolute_names ? psarc::kArchiveFlagAbsoluteNames : 0);
  std::uint32_t toc_length = 0;
  if (!TocLengthFor(entry_count, block_count, options, &toc_length)) {
    return Fail("too many files or blocks for one archive");
  }
  for (const FileToPack& file : inputs_.files) {
    if (file.item.size > kMaxFortyBit) return Fail(Shown(file.name) + " is too large for an archive entry");
  }
  const std::uint64_t head_length = HeadLength(entry_count, block_count);
  // Holds the head's place: block data follows it directly, but the block lengths that the head
  // lists are known only after compression.
  if (!output_->WriteZeros(head_length)) return Fail("cannot write the archive: " + output_->Reason());

  std::vector<std::uint32_t> values;
  values.reserve(static_cast<std::size_t>(block_count));
  OrderedCompressor compressor(
      request_.jobs, request_.level, request_.storage == Storage::kRaw,
      [&](const std::uint8_t* stored, std::size_t count, std::uint32_t value) {
        // Checked before the write, so no block is stored that ends past the limit.
        if (output_->Offset() + count > kMaxFortyBit) {
          offsets_exhausted_ = true;
          return false;
        }
        // The compressor calls the sink in the order of submission and on this thread, so
        // values[n] belongs to block n and needs no lock.
        values.push_back(value);
        return output_->Write(stored, count);
      });

  std::vector<TocEntry> toc(static_cast<std::size_t>(entry_count));
  toc[0].size = names.size();
  std::uint32_t next_block = 0;
  for (std::size_t start = 0; start < names.size(); start += kBlockSize) {
    std::uint8_t* block = compressor.NextBlock();
    // Only names blocks are under way here and they have no filler, so the cause can only be the
    // sink.
    if (block == nullptr) return WriteFailure();
    const std::size_t count = std::min<std::size_t>(kBlockSize, names.size() - start);
    std::memcpy(block, names.data() + start, count);
    compressor.Submit(count);
    ++next_block;
  }
  for (std::size_t i = 0; i < inputs_.files.size(); ++i) {
    const FileToPack& file = inputs_.files[i];
    TocEntry& entry = toc[i + 1];
    entry.name_digest = Md5Of(mark + file.name);
    // An empty file adds no blocks, so it shares its first block number with the entry after it.
    entry.first_block = next_block;
    entry.size = file.item.size;
    if (!SubmitFile(file, compressor)) return false;
    next_block += static_cast<std::uint32_t>(BlocksFor(file.item.size));
  }
  // Waits for the blocks still with the workers; until it returns, values is incomplete and the
  // offsets below cannot be worked out.
  if (!compressor.Finish()) return StopFailure(compressor);

  // Each entry's data begins where the blocks before its first one end.
  std::uint64_t offset = head_length;
  std::size_t block = 0;
  for (TocEntry& entry : toc) {
    // A value of 0 stands for a full raw block. With values 300, 0 and 1200, an entry whose first
    // block is 2 begins at head_length + 300 + 65536. The block index carries over between
    // entries, whose first blocks never decrease, so one pass serves them all.
    for (; block < entry.first_block; ++block) offset += values[block] == 0 ? kBlockSize : values[block];
    entry.data_offset = offset;
  }
  bool taken = false;
  // The name may have been taken since Prepare looked, so this failure is told apart from a write
  // error.
  if (!output_->Finish(EncodeHead(toc, values, options), request_.force, &taken)) {
    if (taken) return Fail(Shown(request_.archive) + " exists; --force replaces it");
    return Fail("cannot write the archive: " + output_->Reason());
  }
  outcome_.packed = true;
  outcome_.files = inputs_.files.size();
  outcome_.bytes_in = inputs_.bytes;
  outcome_.bytes_stored = output_->Offset();
  return true;
}

PackOutcome Pack(const PackRequest& request, const PackObserver& observer) {
  Packer packer(request, observer);
  // The results need no handling here: packed turns true only at the end of a successful write,
  // and Outcome tells the rest.
  if (packer.Prepare()) packer.Write();
  return packer.Outcome();
}

}  // namespace archive_builder
