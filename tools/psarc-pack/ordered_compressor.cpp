#include "tools/psarc-pack/ordered_compressor.h"

#include <cstring>
#include <new>

#include "tools/archive_builder/archive_head.h"
#include "tools/psarc-pack/block_compressor.h"

namespace archive_builder {

OrderedCompressor::OrderedCompressor(unsigned workers, int level, bool raw, Sink sink)
    : raw_(raw), sink_(std::move(sink)), slots_(std::size_t{workers == 0 ? 1 : workers} * kSlotsPerWorker) {
  // A slot's one buffer holds the block and then its stream, which is kept only when shorter and
  // which a worker makes in a room of its own: a slot costs one block, not two.
  for (Slot& slot : slots_) slot.bytes.reset(new std::uint8_t[kBlockSize]);
  // Raw blocks are filled on the caller's thread: copying from the file's cache into the
  // archive costs less than handing each block to another thread.
  if (raw_) return;
  // Each worker's compressor is made here, so that a lack of memory is told before any work.
  std::vector<std::unique_ptr<BlockCompressor>> compressors;
  std::vector<std::unique_ptr<std::uint8_t[]>> streams;
  for (std::size_t i = 0; i < slots_.size() / kSlotsPerWorker; ++i) {
    compressors.push_back(std::make_unique<BlockCompressor>(level));
    streams.emplace_back(new std::uint8_t[BlockCompressor::RoomFor(kBlockSize)]);
  }
  try {
    for (std::size_t i = 0; i < compressors.size(); ++i) {
      workers_.emplace_back(&OrderedCompressor::Work, this, std::move(compressors[i]), std::move(streams[i]));
    }
  } catch (...) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    work_ready_.notify_all();
    for (std::thread& worker : workers_) worker.join();
    throw;
  }
}

OrderedCompressor::~OrderedCompressor() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  work_ready_.notify_all();
  for (std::thread& worker : workers_) worker.join();
}

void OrderedCompressor::Work(std::unique_ptr<BlockCompressor> compressor,
                             std::unique_ptr<std::uint8_t[]> stream) {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    work_ready_.wait(lock, [&] { return stopping_ || next_to_take_ < submitted_; });
    if (stopping_) return;
    const std::uint64_t block = next_to_take_++;
    Slot& slot = slots_[block % slots_.size()];
    slot.state = SlotState::kCompressing;
    lock.unlock();
    Fill(slot);
    slot.compressed_count = 0;
    if (!slot.fill_failed && slot.count > 0) {
      slot.compressed_count = compressor->CompressShorter(slot.bytes.get(), slot.count, stream.get());
      std::memcpy(slot.bytes.get(), stream.get(), slot.compressed_count);
    }
    lock.lock();
    slot.state = SlotState::kDone;
    // The writer waits for the oldest block alone.
    if (block == written_) block_done_.notify_one();
  }
}

void OrderedCompressor::Fill(Slot& slot) {
  slot.fill_failed = false;
  if (!slot.fill) return;
  try {
    slot.fill_failed = !slot.fill(slot.bytes.get(), &slot.problem);
  } catch (...) {
    slot.thrown = std::current_exception();
    slot.fill_failed = true;
  }
}

bool OrderedCompressor::WriteOldest(std::unique_lock<std::mutex>& lock) {
  Slot& slot = slots_[written_ % slots_.size()];
  if (!raw_) block_done_.wait(lock, [&] { return slot.state == SlotState::kDone; });
  if (slot.fill_failed) {
    failed_ = true;
    if (slot.thrown) std::rethrow_exception(slot.thrown);
    fill_problem_ = slot.problem;
    return false;
  }
  lock.unlock();
  const std::size_t count = slot.compressed_count != 0 ? slot.compressed_count : slot.count;
  // A full block stored raw takes all 65536 bytes, which a 16-bit table value counts as 0.
  const auto value = static_cast<std::uint32_t>(count == kBlockSize ? 0 : count);
  const bool written = count == 0 || sink_(slot.bytes.get(), count, value);
  if (written && slot.written) slot.written();
  slot.fill = nullptr;
  slot.written = nullptr;
  lock.lock();
  slot.state = SlotState::kFree;
  ++written_;
  if (!written) failed_ = true;
  return written;
}

std::uint8_t* OrderedCompressor::NextBlock() {
  std::unique_lock<std::mutex> lock(mutex_);
  if (failed_) return nullptr;
  // Finished blocks go out as soon as they are done, so that the writes keep pace.
  while (written_ < submitted_) {
    const Slot& oldest = slots_[written_ % slots_.size()];
    const bool full = submitted_ - written_ == slots_.size();
    if (!full && !raw_ && oldest.state != SlotState::kDone) break;
    if (!WriteOldest(lock)) return nullptr;
  }
  return slots_[submitted_ % slots_.size()].bytes.get();
}

void OrderedCompressor::Submit(std::size_t count) { Submit(count, nullptr, nullptr); }

void OrderedCompressor::Submit(std::size_t count, Filler fill, Written written) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    Slot& slot = slots_[submitted_ % slots_.size()];
    slot.count = count;
    slot.fill = std::move(fill);
    slot.written = std::move(written);
    slot.fill_failed = false;
    slot.problem.clear();
    slot.thrown = nullptr;
    slot.state = SlotState::kFilled;
    if (raw_) {
      Fill(slot);
      slot.compressed_count = 0;
      slot.state = SlotState::kDone;
    }
    ++submitted_;
  }
  work_ready_.notify_one();
}

bool OrderedCompressor::Finish() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (!failed_ && written_ < submitted_) {
    if (!WriteOldest(lock)) return false;
  }
  return !failed_;
}

}  // namespace archive_builder
