/*
 * Keeps a fixed table of address ranges, shared by all threads through atomics instead of a lock.
 * GuardRange claims a place, PlaceOfAddress maps an address back to it, and MarkFaulted leaves a
 * flag there that RangeFaulted reports until the place is claimed again.
 */
#include "tools/common/archive/mapped_view_guard.h"

#include <atomic>

namespace host {
namespace {

// One view per decoding worker at most (the host runs at most 1024), and one for `cat`.
constexpr int kPlaces = 1040;

struct GuardedRange {
  std::atomic<bool> taken{false};
  std::atomic<std::uintptr_t> begin{0};
  std::atomic<std::uintptr_t> end{0};  // 0 while the range is being set or cleared
  std::atomic<bool> faulted{false};
};

GuardedRange g_ranges[kPlaces];

}  // namespace

int GuardRange(std::uintptr_t begin, std::uintptr_t end) {
  for (int place = 0; place < kPlaces; ++place) {
    bool expected = false;
    if (!g_ranges[place].taken.compare_exchange_strong(expected, true)) continue;
    g_ranges[place].faulted.store(false);
    g_ranges[place].begin.store(begin);
    // Stored last: while `end` is 0 no address matches, so a lookup cannot hit a half-set range.
    g_ranges[place].end.store(end);
    return place;
  }
  // With every place taken the caller gets -1, which ReleaseRange and RangeFaulted accept; the
  // other functions taking a place index the table directly.
  return -1;
}

void ReleaseRange(int place) {
  if (place < 0) return;
  g_ranges[place].end.store(0);
  g_ranges[place].begin.store(0);
  // Given up last, so that no other thread claims the place while it is being cleared.
  g_ranges[place].taken.store(false);
}

int PlaceOfAddress(std::uintptr_t address) {
  for (int place = 0; place < kPlaces; ++place) {
    const GuardedRange& range = g_ranges[place];
    if (address >= range.begin.load() && address < range.end.load()) return place;
  }
  return -1;
}

std::uintptr_t RangeBegin(int place) { return g_ranges[place].begin.load(); }
std::uintptr_t RangeEnd(int place) { return g_ranges[place].end.load(); }

void MarkFaulted(int place) { g_ranges[place].faulted.store(true); }

bool RangeFaulted(int place) { return place >= 0 && g_ranges[place].faulted.load(); }

}  // namespace host
