#include "tools/psarc-host/run/memory_budget.h"

#include <algorithm>

namespace host {

bool MemoryBudget::TakeIfItFits(std::uint64_t claim) {
  std::uint64_t held = held_.load();
  while (held + claim <= total_) {
    if (held_.compare_exchange_weak(held, held + claim)) return true;
  }
  return false;
}

std::uint64_t MemoryBudget::Acquire(std::uint64_t bytes, BudgetShare share) {
  // Every claim holds at least one byte, so that a claim made alone also waits for the
  // small entries in flight.
  const std::uint64_t claim = share == BudgetShare::kAlone ? total_ : std::max<std::uint64_t>(1, std::min(bytes, total_));
  // A claim that fits takes no lock: threads that wait on a lock cost a round trip to the
  // server under Wine, and every entry claims its share.
  if (TakeIfItFits(claim)) return claim;
  std::unique_lock<std::mutex> lock(mutex_);
  ++waiting_;
  released_.wait(lock, [&] { return TakeIfItFits(claim); });
  --waiting_;
  return claim;
}

std::uint64_t MemoryBudget::AcquireIfItFits(std::uint64_t bytes) {
  const std::uint64_t claim = std::max<std::uint64_t>(1, std::min(bytes, total_));
  return TakeIfItFits(claim) ? claim : 0;
}

void MemoryBudget::Release(std::uint64_t held) {
  held_ -= held;
  // A claim waiting counted itself under the lock before it looked at what is held: either it
  // saw this release, or it is counted here and woken.
  if (waiting_ == 0) return;
  std::lock_guard<std::mutex> lock(mutex_);
  released_.notify_all();
}

std::unique_ptr<BudgetClaim> BudgetClaim::IfItFits(MemoryBudget& budget, std::uint64_t bytes) {
  const std::uint64_t held = budget.AcquireIfItFits(bytes);
  if (held == 0) return nullptr;
  try {
    return std::unique_ptr<BudgetClaim>(new BudgetClaim(budget, held));
  } catch (...) {
    budget.Release(held);
    throw;
  }
}

std::uint64_t MemoryBudget::ForThisProcess() {
  constexpr std::uint64_t kMiB = 1024 * 1024;
  return sizeof(void*) == 4 ? 512 * kMiB : 4096 * kMiB;
}

}  // namespace host
