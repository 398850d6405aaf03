#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Blocks compressed on several threads and handed back in the order they came in, so that the
// archive's bytes do not depend on how many threads there are. The caller fills each block's
// slot itself or has a worker fill it (read it from a file) before compressing it, and writes
// each finished one, on its own thread; what is held at once is a few slots per worker,
// whatever the size of the files.
namespace archive_builder {

class BlockCompressor;

class OrderedCompressor {
 public:
  // Where a finished block goes: its stored bytes and its block-size table value (0 for a full
  // raw block). False stops the run (a failed write).
  using Sink = std::function<bool(const std::uint8_t* stored, std::size_t count,
                                  std::uint32_t table_value)>;
  // Puts a block's bytes into `room` on a worker; false with the problem, which stops the run
  // when the block's turn to be written comes.
  using Filler = std::function<bool(std::uint8_t* room, std::string* problem)>;
  // Told on the writing thread once the block is written, in its turn.
  using Written = std::function<void()>;

  // `level` 0 to 9; `raw` stores every block raw. Throws std::bad_alloc or std::system_error
  // when the workers cannot be set up.
  OrderedCompressor(unsigned workers, int level, bool raw, Sink sink);
  OrderedCompressor(const OrderedCompressor&) = delete;
  OrderedCompressor& operator=(const OrderedCompressor&) = delete;
  ~OrderedCompressor();  // stops the workers; blocks not yet written are dropped

  // Room for the next block's decoded bytes, kBlockSize of them. Finished blocks are written
  // first when every slot is taken. Null once a write or a fill has failed.
  std::uint8_t* NextBlock();
  // The block NextBlock gave, holding `count` bytes (1 to kBlockSize), goes to the workers.
  void Submit(std::size_t count);
  // The block NextBlock gave is filled with `count` bytes by `fill` on a worker, then compressed
  // (raw: filled on this thread, now). `count` 0 is a check alone: the slot's turn comes, but
  // nothing is written.
  void Submit(std::size_t count, Filler fill, Written written);
  // Writes every block submitted, in order; false when a write or a fill failed.
  bool Finish();
  // Why the run stopped at a block that could not be filled; empty when a write failed.
  const std::string& FillProblem() const { return fill_problem_; }

  // Slots per worker: enough that the others go on while the worker of the oldest block is
  // held up, as a loaded machine takes a thread off its processor for milliseconds at a time.
  static constexpr unsigned kSlotsPerWorker = 16;

 private:
  enum class SlotState { kFree, kFilled, kCompressing, kDone };
  struct Slot {
    std::unique_ptr<std::uint8_t[]> bytes;  // the block, then what is stored of it
    std::size_t count = 0;
    std::size_t compressed_count = 0;  // 0: stored raw
    SlotState state = SlotState::kFree;
    Filler fill;                  // empty when the caller filled the slot
    Written written;
    bool fill_failed = false;
    std::string problem;          // of a failed fill
    std::exception_ptr thrown;    // by the fill, thrown again on the writing thread
  };

  // `stream`: the worker's own room for a block's stream.
  void Work(std::unique_ptr<BlockCompressor> compressor, std::unique_ptr<std::uint8_t[]> stream);
  // Runs the slot's fill, if it has one, noting how it went.
  void Fill(Slot& slot);
  // Writes the oldest slot once done; false when the write failed.
  bool WriteOldest(std::unique_lock<std::mutex>& lock);

  const bool raw_;
  const Sink sink_;
  std::vector<Slot> slots_;
  std::uint64_t submitted_ = 0;   // blocks handed to the workers so far
  std::uint64_t written_ = 0;     // of them, written in order
  std::uint64_t next_to_take_ = 0;  // the next block a worker takes
  bool failed_ = false;
  std::string fill_problem_;
  bool stopping_ = false;
  std::mutex mutex_;
  std::condition_variable work_ready_;
  std::condition_variable block_done_;
  std::vector<std::thread> workers_;
};

}  // namespace archive_builder
