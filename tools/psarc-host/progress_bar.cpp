/*
 * Keeps a one-line progress display on standard error, silent when that is not a terminal.
 * EntryDone adds to atomic counters on the calling thread, then Draw works out rate and time left
 * from them under draw_mutex_ and rewrites the line in place. Finish forces a last draw, then ends
 * the line.
 */
#include "tools/psarc-host/progress_bar.h"

#include <cstdio>
#include <string>

#include "tools/psarc-host/host_system.h"

namespace host {

std::string FormatBytes(double bytes) {
  char text[32];
  if (bytes >= 1024.0 * 1024.0 * 1024.0) {
    std::snprintf(text, sizeof text, "%.2f GiB", bytes / (1024.0 * 1024.0 * 1024.0));
  } else if (bytes >= 1024.0 * 1024.0) {
    std::snprintf(text, sizeof text, "%.1f MiB", bytes / (1024.0 * 1024.0));
  } else {
    std::snprintf(text, sizeof text, "%.1f KiB", bytes / 1024.0);
  }
  return text;
}

ProgressBar::ProgressBar(std::size_t total_entries, std::uint64_t total_bytes)
    : total_entries_(total_entries), total_bytes_(total_bytes), shown_(StderrIsTerminal()) {}

void ProgressBar::EntryDone(std::uint64_t bytes) {
  ++entries_done_;
  bytes_done_ += bytes;
  Draw(false);
}

void ProgressBar::ClearLine() {
  if (!shown_) return;
  std::lock_guard<std::mutex> lock(draw_mutex_);
  std::fputs("\r\033[K", stderr);
}

void ProgressBar::Finish() {
  if (!shown_) return;
  Draw(true);
  std::fputc('\n', stderr);
}

void ProgressBar::Draw(bool force) {
  if (!shown_) return;
  std::lock_guard<std::mutex> lock(draw_mutex_);
  const Clock::time_point now = Clock::now();
  // A skipped redraw loses nothing, because the counters already hold the entry and the next draw
  // shows it.
  if (!force && now - last_draw_ < std::chrono::milliseconds(100)) return;
  last_draw_ = now;
  const double seconds = std::chrono::duration<double>(now - start_).count();
  const std::size_t entries = entries_done_;
  const std::uint64_t bytes = bytes_done_;
  const double rate = seconds > 0 ? static_cast<double>(bytes) / seconds : 0;
  // With 100 of 300 MiB done in 10 s, the rate is 10 MiB/s and 20 s are left. The comparison keeps
  // the unsigned subtraction from wrapping once bytes pass the total.
  const double left = rate > 0 && total_bytes_ > bytes ? (total_bytes_ - bytes) / rate : 0;
  constexpr int kWidth = 24;
  // Rounds down, so half the bytes fill 12 of 24 cells. An empty total shows a full bar instead of
  // dividing by zero, and the cap keeps the padding width from going negative.
  const int filled =
      total_bytes_ == 0 || bytes >= total_bytes_
          ? kWidth
          : static_cast<int>(static_cast<double>(bytes) * kWidth / static_cast<double>(total_bytes_));
  std::fprintf(stderr, "\r\033[K[%s%s] %zu/%zu entries, %s of %s, %s/s, %.0f s left",
               std::string(static_cast<std::size_t>(filled), '#').c_str(),
               std::string(static_cast<std::size_t>(kWidth - filled), ' ').c_str(), entries,
               total_entries_, FormatBytes(static_cast<double>(bytes)).c_str(),
               FormatBytes(static_cast<double>(total_bytes_)).c_str(), FormatBytes(rate).c_str(),
               left);
  std::fflush(stderr);
}

}  // namespace host
