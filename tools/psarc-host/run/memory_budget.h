#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

namespace host {

// How a claim shares the budget: beside other claims while they fit, or alone, waiting until
// nothing else is held.
enum class BudgetShare { kBesideOthers, kAlone };

// Bounds the decoded bytes that workers hold at once, so that parallel extraction never takes a
// 32-bit host out of address space. A claim larger than the budget waits until nothing else is
// held and then runs alone; so does a claim made kAlone.
class MemoryBudget {
 public:
  explicit MemoryBudget(std::uint64_t bytes) : total_(bytes) {}

  // Blocks until `bytes` fit; returns the amount held, to be given back with Release.
  std::uint64_t Acquire(std::uint64_t bytes, BudgetShare share);
  // Takes `bytes` beside what is held when they fit now; 0, without waiting, when they do not.
  std::uint64_t AcquireIfItFits(std::uint64_t bytes);
  void Release(std::uint64_t held);

  // The budget this build of the host uses: about 512 MiB in a 32-bit process, more natively.
  static std::uint64_t ForThisProcess();

 private:
  // Takes `claim` when it fits beside what is held.
  bool TakeIfItFits(std::uint64_t claim);

  std::mutex mutex_;  // for the claims that wait
  std::condition_variable released_;
  const std::uint64_t total_;
  std::atomic<std::uint64_t> held_{0};
  std::atomic<unsigned> waiting_{0};  // claims waiting for a release
};

// A claim on the budget, given back when it goes out of scope.
class BudgetClaim {
 public:
  BudgetClaim(MemoryBudget& budget, std::uint64_t bytes, BudgetShare share)
      : budget_(budget), held_(budget.Acquire(bytes, share)) {}
  BudgetClaim(const BudgetClaim&) = delete;
  BudgetClaim& operator=(const BudgetClaim&) = delete;
  ~BudgetClaim() { budget_.Release(held_); }

  // A claim of `bytes` beside others when they fit now; null when they do not.
  static std::unique_ptr<BudgetClaim> IfItFits(MemoryBudget& budget, std::uint64_t bytes);

 private:
  BudgetClaim(MemoryBudget& budget, std::uint64_t held) : budget_(budget), held_(held) {}

  MemoryBudget& budget_;
  std::uint64_t held_;
};

}  // namespace host
