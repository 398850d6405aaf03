/*
 * Writes the body of a repack in one forward pass, then builds the head from the offsets and block
 * values that pass collected. Write reserves the head as zeros and walks the layout's data steps,
 * either copying stretches of the original or handing rows to a compressor whose blocks come back
 * through a sink. A queue of pending rows ties each returning block to its row. Copied and
 * compressed bytes share one output, so the compressor is drained before a copy begins. Head
 * relies on what Write recorded and is meaningful only after Write has succeeded.
 */
#include "tools/psarc-pack/repack_writer.h"

#include <algorithm>
#include <memory>

#include "psarc/format.h"
#include "tools/archive_builder/archive_head.h"

namespace archive_builder {
namespace {

constexpr std::uint32_t kCopyChunk = 1 << 20;
constexpr char kOriginalChanged[] = "the original archive was cut short or changed while it was read";

// Stores the lowest `width` bytes of the value, highest first: 0x0102 in five bytes becomes 00 00
// 00 01 02. Higher bits are dropped, which is why offsets are checked against kMaxFortyBit before
// data is written.
void PutBe(std::uint8_t* at, std::uint64_t value, unsigned width) {
  for (unsigned i = 0; i < width; ++i) at[i] = static_cast<std::uint8_t>(value >> (8 * (width - 1 - i)));
}

bool Stopped(const std::atomic<bool>* stop) { return stop != nullptr && stop->load(); }

}  // namespace

RepackWriter::RepackWriter(const host::Archive& archive, const OriginalLayout& original,
                           const RepackLayout& layout, ArchiveOutput& output)
    : archive_(archive), original_(original), layout_(layout), output_(output) {}

bool RepackWriter::Copy(std::uint64_t from, std::uint64_t length, const std::atomic<bool>* stop,
                        std::string* problem) {
  // One buffer for every piece: most pieces are one small entry's blocks.
  if (chunk_.size() < std::min<std::uint64_t>(length, kCopyChunk)) {
    chunk_.resize(static_cast<std::size_t>(std::min<std::uint64_t>(length, kCopyChunk)));
  }
  std::vector<std::uint8_t>& chunk = chunk_;
  for (std::uint64_t done = 0; done < length;) {
    if (Stopped(stop)) {
      interrupted_ = true;
      *problem = "interrupted";
      return false;
    }
    const auto piece = static_cast<std::uint32_t>(std::min<std::uint64_t>(length - done, kCopyChunk));
    if (archive_.ReadAt(from + done, chunk.data(), piece) != piece) {
      *problem = kOriginalChanged;
      return false;
    }
    if (output_.Offset() + piece > kMaxFortyBit) {
      *problem = "the archive grew past what its offsets can address";
      return false;
    }
    if (!output_.Write(chunk.data(), piece)) {
      *problem = "cannot write the archive: " + output_.Reason();
      return false;
    }
    done += piece;
  }
  return true;
}

// A row whose blocks go to the compressor next. One without blocks lies where the blocks
// before it end, which is known once they are written.
void RepackWriter::Place(std::size_t row, std::uint64_t blocks) {
  // With nothing pending, the output's end is already the right offset. Otherwise a row without
  // blocks must queue too, as the blocks ahead of it have yet to move that end.
  if (blocks == 0 && pending_front_ == pending_.size()) {
    data_offsets_[row] = output_.Offset();
    return;
  }
  pending_.push_back({row, blocks, false});
}

// The compressor's next block, written at `offset`: it belongs to the oldest pending row.
void RepackWriter::Block(std::uint64_t offset, std::size_t count, std::uint32_t value) {
  while (pending_front_ < pending_.size() && pending_[pending_front_].blocks_left == 0) {
    data_offsets_[pending_[pending_front_++].row] = offset;
  }
  if (pending_front_ == pending_.size()) return;
  Pending& pending = pending_[pending_front_];
  // Only a row's first block sets its offset; later blocks just add their values, which Head
  // writes out in this order.
  if (!pending.begun) data_offsets_[pending.row] = offset;
  pending.begun = true;
  values_[pending.row].push_back(value);
  if (--pending.blocks_left > 0) return;
  ++pending_front_;
  // Rows without blocks that follow a finished row start where its last block ends. Say A has two
  // blocks, B none and C one: if A's last block is 300 bytes at 1400, B gets 1700, and C gets 1700
  // when its own block arrives there.
  while (pending_front_ < pending_.size() && pending_[pending_front_].blocks_left == 0) {
    data_offsets_[pending_[pending_front_++].row] = offset + count;
  }
}

// Every block handed over is written: rows still pending have none.
void RepackWriter::Drained() {
  for (; pending_front_ < pending_.size(); ++pending_front_) {
    data_offsets_[pending_[pending_front_].row] = output_.Offset();
  }
  // Block only moves the front index forward, so this is where the queue's entries are released.
  pending_.clear();
  pending_front_ = 0;
}

bool RepackWriter::Write(const RepackSettings& settings, const RowContents& contents,
                         const RowDecision& decide, std::string* problem) {
  const std::vector<LaidOutRow>& rows = layout_.Rows();
  const std::vector<DataStep>& steps = layout_.Data();
  data_offsets_.assign(rows.size(), 0);
  values_.assign(rows.size(), {});
  // The extra element holds the end of all the steps, so that a row can also be placed relative to
  // that point.
  step_starts_.assign(steps.size() + 1, 0);
  rewritten_.assign(rows.size(), false);
  for (std::size_t row = 0; row < rows.size(); ++row) rewritten_[row] = rows[row].added || rows[row].rewritten;
  // Reserving the full head first makes each output offset recorded below a final file offset.
  if (!output_.WriteZeros(layout_.HeadLength())) {
    *problem = "cannot write the archive: " + output_.Reason();
    return false;
  }
  // Made for the first rewritten row: a repack of unchanged files starts no compressing threads.
  std::unique_ptr<OrderedCompressor> compressor;
  const auto sink = [&](const std::uint8_t* stored, std::size_t count, std::uint32_t value) {
    if (output_.Offset() + count > kMaxFortyBit) {
      exhausted_ = true;
      return false;
    }
    // The offset must be noted before the write moves the output on.
    Block(output_.Offset(), count, value);
    return output_.Write(stored, count);
  };
  const auto drain = [&] {
    // Drained reads the output's end, so it may run only after Finish has succeeded. The same
    // compressor then takes further rows.
    if (compressor == nullptr || compressor->Finish()) {
      Drained();
      return true;
    }
    // A file the workers could not read, or a failed write.
    *problem = !compressor->FillProblem().empty() ? compressor->FillProblem()
               : exhausted_ ? "the archive grew past what its offsets can address"
                            : "cannot write the archive: " + output_.Reason();
    return false;
  };
  const auto rewrite = [&](std::size_t row) {
    if (compressor == nullptr) {
      compressor = std::make_unique<OrderedCompressor>(settings.jobs, settings.level, settings.raw, sink);
    }
    // The row is queued before its contents are submitted, because Block attributes each block to
    // the oldest queued row and would find none for it.
    Place(row, psarc::BlockCount(rows[row].size, psarc::kAcceptedBlockSize));
    if (contents(row, *compressor)) return true;
    // Otherwise the problem stays empty, and the caller has the reason from `contents`.
    if (exhausted_) *problem = "the archive grew past what its offsets can address";
    return false;
  };
  // Copied pieces that follow one another in the original go as one, in large reads; the
  // blocks before them are written first, since the file takes its bytes in order.
  std::size_t run_first = kNoStep;  // the run's steps, from run_first to run_end
  std::size_t run_end = 0;
  std::uint64_t run_length = 0;
  const auto flush = [&] {
    if (run_first == kNoStep) return true;
    if (!drain()) return false;
    std::uint64_t at = 0;
    // Steps of 100, 50 and 200 bytes in a run that starts at output offset 5000 begin at 5000,
    // 5100 and 5150. Draining first is what makes the output's offset exact here.
    for (std::size_t k = run_first; k < run_end; ++k) {
      step_starts_[k] = output_.Offset() + at;
      at += steps[k].length;
    }
    const std::size_t first = run_first;
    run_first = kNoStep;
    return Copy(steps[first].from, run_length, settings.stop, problem);
  };
  for (std::size_t k = 0; k < steps.size(); ++k) {
    const DataStep& step = steps[k];
    bool rewrite_now = step.kind == DataStep::Kind::kRewrite;
    std::size_t row = step.row;
    if (step.kind == DataStep::Kind::kCopy && row != kNoRow) {
      // The decision is recorded because the passes after this loop, and Head later, must treat
      // the row the same way as the data written here.
      if (!decide(row, &rewrite_now)) return false;
      rewritten_[row] = rewrite_now;
    }
    if (rewrite_now) {
      // The open run precedes this row in the file, so it is written before any of the row's
      // blocks. Rewritten rows in succession are not drained in between, which lets their blocks
      // stay with the compressor together.
      if (!flush() || !rewrite(row)) return false;
      continue;
    }
    if (step.kind == DataStep::Kind::kDrop) {
      if (!flush() || !drain()) return false;
      // A dropped step writes nothing but still gets a start, the place where the next bytes go,
      // so offsets given relative to it resolve.
      step_starts_[k] = output_.Offset();
      continue;
    }
    // A run goes out once it fills a read, while later entries are still being compared.
    if (run_first != kNoStep && steps[run_first].from + run_length == step.from && run_length < kCopyChunk) {
      run_length += step.length;
      run_end = k + 1;
      continue;
    }
    if (!flush()) return false;
    run_first = k;
    run_end = k + 1;
    run_length = step.length;
  }
  if (!flush() || !drain()) return false;
  step_starts_[steps.size()] = output_.Offset();
  // Added rows follow all the original's data, in row order, and Head appends their values in that
  // same order.
  for (std::size_t row = 0; row < rows.size(); ++row) {
    if (rows[row].added && !rewrite(row)) return false;
  }
  if (!drain()) return false;
  // Rewritten steps got no start during the walk, since their blocks were still queued. They take
  // their row's offset now, after the last drain and before the next loop resolves rows against
  // step starts.
  for (std::size_t k = 0; k < steps.size(); ++k) {
    const bool rewritten_step = steps[k].kind == DataStep::Kind::kRewrite ||
                                (steps[k].row != kNoRow && rewritten_[steps[k].row]);
    if (rewritten_step) step_starts_[k] = data_offsets_[steps[k].row];
  }
  for (std::size_t row = 0; row < rows.size(); ++row) {
    const LaidOutRow& laid = rows[row];
    if (rewritten_[row]) continue;
    // A row with a delta of 40 in a step that starts at 9000 gets 9040. One tied to no step takes
    // the layout's absolute offset unchanged.
    data_offsets_[row] = laid.step == kNoStep ? laid.absolute : step_starts_[laid.step] + laid.delta;
  }
  return true;
}

std::vector<std::uint8_t> RepackWriter::Head(const std::vector<Digest>& added_digests) const {
  const std::vector<LaidOutRow>& rows = layout_.Rows();
  std::vector<std::uint8_t> head(static_cast<std::size_t>(layout_.HeadLength()), 0);
  std::copy(original_.Header().begin(), original_.Header().end(), head.begin());
  PutBe(&head[psarc::kTocLengthOffset], layout_.TocLength(), 4);
  PutBe(&head[psarc::kTocEntryCountOffset], rows.size(), 4);
  std::uint8_t* at = head.data() + psarc::kHeaderSize;
  for (std::size_t row = 0; row < rows.size(); ++row) {
    const LaidOutRow& laid = rows[row];
    // For an added row `original` indexes the digests; for any other it indexes the original's
    // rows. Those are copied whole first, so fields not overwritten below keep their bytes.
    if (laid.added) {
      const Digest& digest = added_digests[laid.original];
      std::copy(digest.begin(), digest.end(), at + psarc::kTocNameDigestOffset);
    } else {
      std::copy_n(original_.Row(laid.original), psarc::kAcceptedTocEntrySize, at);
    }
    PutBe(at + psarc::kTocFirstBlockOffset, laid.first_block, 4);
    PutBe(at + psarc::kTocSizeOffset, laid.size, 5);
    PutBe(at + psarc::kTocDataOffsetOffset, data_offsets_[row], 5);
    at += psarc::kAcceptedTocEntrySize;
  }
  const std::vector<std::uint16_t>& values = original_.Values();
  const auto put_value = [&](std::uint32_t value) {
    PutBe(at, value, 2);
    at += 2;
  };
  for (const ValueStep& step : layout_.Values()) {
    // A row rewritten after all has a copy step in the layout, but its values must come from the
    // new blocks. Its size is unchanged, so it takes as many values as before and the head's
    // length still holds.
    const bool copied = step.kind == ValueStep::Kind::kCopy && (step.row == kNoRow || !rewritten_[step.row]);
    if (copied) {
      for (std::uint64_t k = 0; k < step.count; ++k) put_value(values[static_cast<std::size_t>(step.first + k)]);
    } else {
      for (std::uint32_t value : values_[step.row]) put_value(value);
    }
  }
  for (std::size_t row = 0; row < rows.size(); ++row) {
    if (!rows[row].added) continue;
    for (std::uint32_t value : values_[row]) put_value(value);
  }
  return head;
}

// Needs no layout and no offset check, because each byte keeps its original position. The output
// already contains the head, so putting `head` back changes nothing.
bool RepackWriter::CopyWhole(const host::Archive& archive, ArchiveOutput& output,
                             const std::atomic<bool>* stop, std::vector<std::uint8_t>* head,
                             std::string* problem) {
  const std::uint64_t length = archive.FileLength();
  // A file shorter than a header yields a correspondingly shorter head.
  head->assign(static_cast<std::size_t>(std::min<std::uint64_t>(length, psarc::kHeaderSize)), 0);
  if (archive.ReadAt(0, head->data(), static_cast<std::uint32_t>(head->size())) != head->size()) {
    *problem = kOriginalChanged;
    return false;
  }
  std::vector<std::uint8_t> chunk(static_cast<std::size_t>(std::min<std::uint64_t>(length, kCopyChunk)));
  for (std::uint64_t done = 0; done < length;) {
    if (Stopped(stop)) {
      *problem = "interrupted";
      return false;
    }
    const auto piece = static_cast<std::uint32_t>(std::min<std::uint64_t>(length - done, kCopyChunk));
    if (archive.ReadAt(done, chunk.data(), piece) != piece) {
      *problem = kOriginalChanged;
      return false;
    }
    if (!output.Write(chunk.data(), piece)) {
      *problem = "cannot write the archive: " + output.Reason();
      return false;
    }
    done += piece;
  }
  return true;
}

}  // namespace archive_builder
