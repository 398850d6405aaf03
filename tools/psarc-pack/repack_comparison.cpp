/*
 * Compares files with archive entries on a pool of threads and hands the verdicts to a caller that
 * waits for them by index. The constructor starts the workers; each takes the next index from an
 * atomic counter, decodes the entry run by run and checks the file's bytes against it. Verdicts
 * and the first failure are kept under one mutex, and a condition variable wakes the waiter. One
 * failure ends the whole comparison, not just its own pair. The archive and the files are held by
 * reference, so they must outlive the object.
 */
#include "tools/psarc-pack/repack_comparison.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <new>

#include "contract/host_interface.h"
#include "tools/common/archive/entry_limit.h"
#include "tools/common/archive/read_result.h"
#include "tools/common/console/display_text.h"
#include "tools/psarc-pack/input_blocks.h"

namespace archive_builder {
namespace {

// Four blocks a run: what a job holds of an entry at once.
constexpr std::uint64_t kRunBytes = std::uint64_t{4} * psarc::kAcceptedBlockSize;

std::string Shown(const std::string& text) { return "\"" + host::EscapeControls(text) + "\""; }

}  // namespace

EntryComparison::EntryComparison(const host::Archive& archive, const std::vector<FileToPack>& files,
                                 std::vector<ComparedPair> pairs, unsigned jobs,
                                 const std::atomic<bool>* stop)
    : archive_(archive), files_(files), pairs_(std::move(pairs)), stop_(stop),
      states_(pairs_.size(), State::kPending) {
  // With 8 jobs and 3 pairs, 3 threads start; 0 jobs still gives one. Without pairs the loop below
  // starts none.
  const std::size_t workers = std::max<std::size_t>(1, std::min<std::size_t>(jobs, pairs_.size()));
  try {
    for (std::size_t i = 0; i < workers && !pairs_.empty(); ++i) workers_.emplace_back(&EntryComparison::Work, this);
  } catch (...) {
    // Threads that did start take the pairs between them.
    if (workers_.empty()) throw;
  }
}

EntryComparison::~EntryComparison() {
  // Set before the joins, or the workers would go through all the remaining pairs first. A thread
  // still joinable when destroyed would end the program.
  abandoned_ = true;
  for (std::thread& worker : workers_) worker.join();
}

bool EntryComparison::Stopped() const {
  // Reads atomics only, so Wait can call it with the mutex held.
  return failed_.load() || abandoned_.load() || (stop_ != nullptr && stop_->load());
}

void EntryComparison::Work() {
  std::vector<std::uint8_t> buffer;
  for (;;) {
    const std::size_t k = next_.fetch_add(1);
    if (k >= pairs_.size() || Stopped()) {
      // A waiter may wait for a pair no worker will take.
      done_.notify_all();
      return;
    }
    State state = State::kFailed;
    try {
      state = Compare(pairs_[k], buffer);
    } catch (...) {
      // An exception leaving a thread's function would end the program, so it is kept here and
      // thrown again in Wait.
      Fail(std::current_exception(), std::string());
    }
    {
      std::lock_guard<std::mutex> lock(mutex_);
      states_[k] = state;
    }
    done_.notify_all();
  }
}

EntryComparison::State EntryComparison::Compare(const ComparedPair& pair, std::vector<std::uint8_t>& buffer) {
  const FileToPack& file = files_[pair.file];
  const ArchiveEntryRecord& record = archive_.Records()[pair.entry];
  if (file.item.size != record.size) return State::kDifferent;
  InputFile input;
  std::string reason;
  if (!input.Open(file.path, file.item, &reason)) {
    Fail(nullptr, "cannot read " + Shown(file.name) + ": " + reason);
    return State::kFailed;
  }
  const host::EntrySpans runs = archive_.Spans(record, kRunBytes);
  // Only an entry whose blocks the table does not give goes whole, and only if it can.
  if (runs.Count() == 1 && !host::WhyNotHandedOver(record).empty()) return State::kDifferent;
  for (std::size_t k = 0; k < runs.Count(); ++k) {
    if (Stopped()) return State::kFailed;
    host::DecodedEntry decoded;
    const std::int32_t result = archive_.Decode(runs.At(k), &decoded);
    // Caught in Work, which passes it on to the thread that waits.
    if (result == kQdxNoMemory || result == host::kHostNoMemory) throw std::bad_alloc();
    if (result == kQdxBadInput) return State::kDifferent;
    if (result != kQdxSuccess) {
      Fail(nullptr, host::DescribeResult(result));
      return State::kFailed;
    }
    const auto count = static_cast<std::size_t>(decoded.Size());
    // The buffer only grows and is used again for the worker's later pairs.
    if (buffer.size() < count) buffer.resize(count);
    const std::int64_t got = ReadFully(input, buffer.data(), count, &reason);
    if (got < 0) {
      Fail(nullptr, "cannot read " + Shown(file.name) + ": " + reason);
      return State::kFailed;
    }
    if (static_cast<std::size_t>(got) != count || std::memcmp(buffer.data(), decoded.Bytes(), count) != 0) {
      return State::kDifferent;
    }
  }
  // A file that grew since the folder was read is not the entry's bytes either.
  std::uint8_t beyond = 0;
  // If 10 bytes matched and the file now has 12, this reads one more and the pair is different.
  const std::int64_t more = ReadFully(input, &beyond, 1, &reason);
  return more == 0 ? State::kSame : State::kDifferent;
}

void EntryComparison::Fail(std::exception_ptr exception, const std::string& problem) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Only the first failure is kept, so the problem text no longer changes once Wait has reported
    // it.
    if (failed_) return;
    exception_ = exception;
    problem_ = problem;
    failed_ = true;
  }
  done_.notify_all();
}

EntryComparison::Result EntryComparison::Wait(std::size_t k) {
  std::unique_lock<std::mutex> lock(mutex_);
  // A stop comes from a signal, which wakes nobody: the wait looks again now and then.
  while (states_[k] == State::kPending && !Stopped()) done_.wait_for(lock, std::chrono::milliseconds(50));
  // A failure comes before the pair's own verdict: if pair 7 failed, waiting for pair 2 fails too,
  // even if it was found the same.
  if (exception_) std::rethrow_exception(exception_);
  if (failed_) return Result::kFailed;
  if (states_[k] == State::kSame) return Result::kSame;
  if (states_[k] == State::kDifferent) return Result::kDifferent;
  // Nothing failed and there is no verdict, so the stop flag ended the work.
  interrupted_ = true;
  return Result::kFailed;
}

}  // namespace archive_builder
