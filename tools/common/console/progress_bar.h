#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

namespace host {

struct ProgressState {
  std::size_t entries_done = 0;
  std::size_t total_entries = 0;
  std::uint64_t bytes_done = 0;
  std::uint64_t total_bytes = 0;
  double rate = 0;          // bytes per second so far
  double seconds_left = 0;
  bool estimated = false;   // seconds_left is worth showing (TimeLeftIsKnown)
};

// Whether the time left can be told yet: the first moments of a run (a slow first file, the
// folders being made) say little of its rate, so not before a second of work or 1 % of the
// bytes is done.
bool TimeLeftIsKnown(double seconds, std::uint64_t bytes_done, std::uint64_t total_bytes);

// The bar and its fields (entries, bytes, rate, time left) in at most `width` columns: fields
// that do not fit are left out, the least telling first, rather than let the line wrap.
std::string ProgressLine(const ProgressState& state, std::size_t width);

// The bar on standard error, when it is a terminal, as wide as the terminal allows. Workers
// report each finished entry, and each run of a large one; the bar is redrawn at most ten times
// a second.
class ProgressBar {
 public:
  // `wanted` false (-q): never drawn.
  ProgressBar(std::size_t total_entries, std::uint64_t total_bytes, bool wanted = true);
  ProgressBar(const ProgressBar&) = delete;
  ProgressBar& operator=(const ProgressBar&) = delete;

  void EntryDone(std::uint64_t bytes);
  // Bytes of an entry under way, as each run of a large one is done.
  void BytesDone(std::uint64_t bytes);
  // Clears the bar before a message, so the two do not run together.
  void ClearLine();
  // Clears the bar and draws nothing until Resume, while a question waits on the terminal.
  void Hold();
  void Resume();
  // The last frame, with what was done (after a stop, less than the whole), then a new line.
  void Finish();

 private:
  using Clock = std::chrono::steady_clock;
  void Draw(bool force);
  // What takes the drawn line away, leaving the cursor at its start.
  std::string Erase();

  const std::size_t total_entries_;
  const std::uint64_t total_bytes_;
  const bool shown_;
  const bool sequences_;  // the terminal takes ESC [ K; otherwise lines are blanked with spaces
  const Clock::time_point start_ = Clock::now();
  std::atomic<std::size_t> entries_done_{0};
  std::atomic<std::uint64_t> bytes_done_{0};
  std::mutex draw_mutex_;
  bool held_ = false;  // under draw_mutex_
  Clock::time_point last_draw_{};
  std::size_t drawn_length_ = 0;  // characters of the line on the terminal now
};

std::string FormatBytes(double bytes);

}  // namespace host
