#include "tools/psarc-host/run/memory_budget.h"

#include <algorithm>

namespace host {

std::uint64_t MemoryBudget::Acquire(std::uint64_t bytes, BudgetShare share) {
  // Every claim holds at least one byte, so that a claim made alone also waits for the
  // small entries in flight.
  const std::uint64_t claim = share == BudgetShare::kAlone ? total_ : std::max<std::uint64_t>(1, std::min(bytes, total_));
  std::unique_lock<std::mutex> lock(mutex_);
  released_.wait(lock, [&] { return held_ + claim <= total_; });
  held_ += claim;
  return claim;
}

std::uint64_t MemoryBudget::AcquireIfItFits(std::uint64_t bytes) {
  const std::uint64_t claim = std::max<std::uint64_t>(1, std::min(bytes, total_));
  std::lock_guard<std::mutex> lock(mutex_);
  if (held_ + claim > total_) return 0;
  held_ += claim;
  return claim;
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

void MemoryBudget::Release(std::uint64_t held) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    held_ -= held;
  }
  released_.notify_all();
}

std::uint64_t MemoryBudget::ForThisProcess() {
  constexpr std::uint64_t kMiB = 1024 * 1024;
  return sizeof(void*) == 4 ? 512 * kMiB : 4096 * kMiB;
}

}  // namespace host
