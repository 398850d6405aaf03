// The memory budget through its own calls: what a claim holds, claims that fit granted at once
// beside one another, and a claim that does not fit granted only once enough was given back,
// whatever the order the others give theirs back in.

#include "tools/psarc-host/run/memory_budget.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/thread_steps.h"

namespace {

using host::BudgetClaim;
using host::BudgetShare;
using host::MemoryBudget;

constexpr std::uint64_t kBudget = 100;
constexpr BudgetShare kBeside = BudgetShare::kBesideOthers;
constexpr BudgetShare kAlone = BudgetShare::kAlone;

struct HeldCase {
  const char* label;
  std::uint64_t bytes;
  BudgetShare share;
  std::uint64_t held;  // of kBudget
};

void PrintTo(const HeldCase& scene, std::ostream* out) { *out << scene.label; }

class BudgetHeldTest : public testing::TestWithParam<HeldCase> {};

TEST_P(BudgetHeldTest, ClaimHoldsWhatItsSizeAndShareGive) {
  MemoryBudget budget(kBudget);
  const std::uint64_t held = budget.Acquire(GetParam().bytes, GetParam().share);
  EXPECT_EQ(held, GetParam().held);
  budget.Release(held);
}

// A claim of nothing still holds a byte, so that a claim made alone waits for it too; a claim
// larger than the budget holds all of it, and so runs alone.
INSTANTIATE_TEST_SUITE_P(
    Claims, BudgetHeldTest,
    testing::Values(HeldCase{"PartOfTheBudget", 30, kBeside, 30},
                    HeldCase{"Nothing", 0, kBeside, 1},
                    HeldCase{"TheWholeBudget", kBudget, kBeside, kBudget},
                    HeldCase{"MoreThanTheBudget", 5 * kBudget, kBeside, kBudget},
                    HeldCase{"AloneAndSmall", 5, kAlone, kBudget},
                    HeldCase{"AloneAndNothing", 0, kAlone, kBudget}),
    [](const testing::TestParamInfo<HeldCase>& info) { return info.param.label; });

TEST(MemoryBudgetTest, ClaimsThatFitTogetherAreGrantedBesideOneAnother) {
  MemoryBudget budget(kBudget);
  // On one thread: a claim that waited for another here would never be granted.
  const std::uint64_t first = budget.Acquire(30, kBeside);
  const std::uint64_t second = budget.Acquire(30, kBeside);
  const std::uint64_t third = budget.Acquire(40, kBeside);
  EXPECT_EQ(first + second + third, kBudget);
  budget.Release(second);
  budget.Release(first);
  budget.Release(third);
}

struct Claim {
  std::uint64_t bytes;
  BudgetShare share;
};

struct WaitCase {
  const char* label;
  std::vector<Claim> held;            // claimed first, in this order
  std::vector<std::size_t> releases;  // the held claims given back, in this order
  Claim waiting;                      // claimed on another thread while they are held
  std::size_t granted_after;          // how many of the releases it waits for
};

void PrintTo(const WaitCase& scene, std::ostream* out) { *out << scene.label; }

class BudgetWaitTest : public testing::TestWithParam<WaitCase> {};

// The waiting claim may be granted later than the release that makes room (its thread may be
// slow to wake), never before it.
TEST_P(BudgetWaitTest, ClaimThatDoesNotFitIsGrantedOnlyOnceEnoughIsGivenBack) {
  const WaitCase& scene = GetParam();
  MemoryBudget budget(kBudget);
  std::vector<std::unique_ptr<BudgetClaim>> held;
  for (const Claim& claim : scene.held) {
    held.push_back(std::make_unique<BudgetClaim>(budget, claim.bytes, claim.share));
  }
  testing_support::EventLog log;
  std::atomic<bool> claiming{false};
  std::thread waiter([&] {
    claiming = true;
    const BudgetClaim claim(budget, scene.waiting.bytes, scene.waiting.share);
    log.Add("granted");
  });
  while (!claiming) std::this_thread::yield();
  for (const std::size_t index : scene.releases) {
    log.Add("release " + std::to_string(index));
    held[index].reset();
  }
  waiter.join();
  EXPECT_GE(log.Before("granted"), scene.granted_after) << testing::PrintToString(log.Events());
}

INSTANTIATE_TEST_SUITE_P(
    Claims, BudgetWaitTest,
    testing::Values(
        WaitCase{"MoreThanIsLeft", {{60, kBeside}}, {0}, {50, kBeside}, 1},
        WaitCase{"MoreThanTheBudgetWaitsForEveryOther", {{10, kBeside}, {20, kBeside}}, {1, 0},
                 {5 * kBudget, kBeside}, 2},
        WaitCase{"AloneWaitsForAClaimOfNothing", {{30, kBeside}, {0, kBeside}}, {0, 1},
                 {5, kAlone}, 2},
        WaitCase{"BesideOneRunningAlone", {{5, kAlone}}, {0}, {1, kBeside}, 1},
        WaitCase{"GivenBackInAnotherOrderThanClaimed",
                 {{30, kBeside}, {50, kBeside}, {20, kBeside}}, {1, 0, 2}, {60, kBeside}, 2},
        WaitCase{"SmallestGivenBackFirst", {{30, kBeside}, {50, kBeside}, {20, kBeside}},
                 {2, 0, 1}, {60, kBeside}, 3}),
    [](const testing::TestParamInfo<WaitCase>& info) { return info.param.label; });

// The claims that fit once the budget is free all go on together: each holds its claim until
// every one is granted, which only a release that wakes them all allows.
TEST(MemoryBudgetTest, ReleaseWakesEveryWaitingClaimThatNowFits) {
  constexpr int kWaiters = 3;  // of 30 bytes each: together they fit
  MemoryBudget budget(kBudget);
  auto alone = std::make_unique<BudgetClaim>(budget, 1, kAlone);
  testing_support::EventLog log;
  std::mutex mutex;
  std::condition_variable changed;
  int claiming = 0;
  int granted = 0;
  std::vector<std::thread> waiters;
  for (int i = 0; i < kWaiters; ++i) {
    waiters.emplace_back([&] {
      {
        std::lock_guard<std::mutex> lock(mutex);
        ++claiming;
      }
      changed.notify_all();
      const BudgetClaim claim(budget, 30, kBeside);
      log.Add("granted");
      std::unique_lock<std::mutex> lock(mutex);
      ++granted;
      changed.notify_all();
      changed.wait(lock, [&] { return granted == kWaiters; });
    });
  }
  {
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait(lock, [&] { return claiming == kWaiters; });
  }
  log.Add("release");
  alone.reset();
  for (std::thread& waiter : waiters) waiter.join();
  EXPECT_EQ(log.Before("release"), 0u) << testing::PrintToString(log.Events());
}

}  // namespace

namespace {

// A claim that must not wait is given when it fits beside what is held and refused at once when
// it does not, holding nothing; what it held is given back with it.
TEST(MemoryBudgetTest, ClaimIfItFitsNeverWaits) {
  MemoryBudget budget(kBudget);
  const BudgetClaim most(budget, 70, kBeside);
  {
    const std::unique_ptr<BudgetClaim> fits = BudgetClaim::IfItFits(budget, 30);
    EXPECT_NE(fits, nullptr);
    EXPECT_EQ(BudgetClaim::IfItFits(budget, 1), nullptr);
  }
  EXPECT_EQ(BudgetClaim::IfItFits(budget, 31), nullptr);
  EXPECT_NE(BudgetClaim::IfItFits(budget, 30), nullptr);
}

}  // namespace
