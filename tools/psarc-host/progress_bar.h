#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

namespace host {

// Entries, bytes, rate and time left on standard error, when it is a terminal. Workers report
// each finished entry; the bar is redrawn at most ten times a second.
class ProgressBar {
 public:
  ProgressBar(std::size_t total_entries, std::uint64_t total_bytes);
  ProgressBar(const ProgressBar&) = delete;
  ProgressBar& operator=(const ProgressBar&) = delete;

  void EntryDone(std::uint64_t bytes);
  // Clears the bar before a message, so the two do not run together.
  void ClearLine();
  void Finish();

 private:
  using Clock = std::chrono::steady_clock;
  void Draw(bool force);

  const std::size_t total_entries_;
  const std::uint64_t total_bytes_;
  const bool shown_;
  const Clock::time_point start_ = Clock::now();
  std::atomic<std::size_t> entries_done_{0};
  std::atomic<std::uint64_t> bytes_done_{0};
  std::mutex draw_mutex_;
  Clock::time_point last_draw_{};
};

std::string FormatBytes(double bytes);

}  // namespace host
