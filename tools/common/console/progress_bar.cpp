/*
 * Shows a run's progress as one line on standard error, redrawn in place. EntryDone and BytesDone
 * add to atomic counters and call Draw, which takes draw_mutex_, drops frames that come too soon,
 * copies the counters into a ProgressState and has ProgressLine fit the text to the terminal. Each
 * frame begins with what Erase returns, which depends on the length the previous frame left in
 * drawn_length_. Hold and Resume keep frames off the line while something else uses it, and Finish
 * forces a last frame.
 */
#include "tools/common/console/progress_bar.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "tools/common/console/console.h"

namespace host {
namespace {

constexpr std::size_t kNarrowestBar = 10;  // below this the bar tells nothing; fields go first
constexpr std::size_t kWidestBar = 30;

// Rounds down, so 25 of 100 bytes over 30 columns fill 7. An empty total or a count past it gives
// a full bar, which also keeps `inner - filled` from wrapping.
std::string Bar(const ProgressState& state, std::size_t inner) {
  const std::size_t filled =
      state.total_bytes == 0 || state.bytes_done >= state.total_bytes
          ? inner
          : static_cast<std::size_t>(static_cast<double>(state.bytes_done) *
                                     static_cast<double>(inner) /
                                     static_cast<double>(state.total_bytes));
  return "[" + std::string(filled, '#') + std::string(inner - filled, ' ') + "]";
}

}  // namespace

// KiB is the smallest unit: 512 bytes read "0.5 KiB".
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

// The division is whole: a total below 100 bytes gives 0, so the time left counts as known at
// once.
bool TimeLeftIsKnown(double seconds, std::uint64_t bytes_done, std::uint64_t total_bytes) {
  return seconds >= 1 || bytes_done >= total_bytes / 100;
}

std::string ProgressLine(const ProgressState& state, std::size_t width) {
  char text[64];
  std::vector<std::string> fields;
  std::snprintf(text, sizeof text, "%zu/%zu entries", state.entries_done, state.total_entries);
  fields.emplace_back(text);
  fields.push_back(FormatBytes(static_cast<double>(state.bytes_done)) + " of " +
                   FormatBytes(static_cast<double>(state.total_bytes)));
  fields.push_back(FormatBytes(state.rate) + "/s");
  if (state.estimated) {
    std::snprintf(text, sizeof text, "%.0f s left", state.seconds_left);
    fields.emplace_back(text);
  }
  // The least telling fields go first, until the rest fits beside a bar.
  for (std::size_t count = fields.size(); count > 0; --count) {
    std::string joined = fields[0];
    for (std::size_t i = 1; i < count; ++i) joined += ", " + fields[i];
    // With 40 characters of fields `around` is 43, so the line needs a width of 53; at 79 the bar
    // gets its widest 30 columns, not the 36 left over.
    const std::size_t around = joined.size() + 3;  // "[", "] "
    if (around + kNarrowestBar > width) continue;
    const std::size_t inner = std::min(kWidestBar, width - around);
    return Bar(state, inner) + " " + joined;
  }
  if (fields[0].size() <= width) return fields[0];
  // The brackets take two columns, so a width of 2 or less yields an empty line and `width - 2`
  // cannot wrap.
  return width > 2 ? Bar(state, width - 2) : std::string();
}

// sequences_ reads shown_, which works because the class declares shown_ first.
ProgressBar::ProgressBar(std::size_t total_entries, std::uint64_t total_bytes, bool wanted)
    : total_entries_(total_entries),
      total_bytes_(total_bytes),
      shown_(wanted && IsTerminal(Stream::kErr)),
      sequences_(shown_ && TerminalTakesSequences(Stream::kErr)) {}

// `bytes` must leave out what BytesDone has already reported for the entry, since both add to the
// same counter.
void ProgressBar::EntryDone(std::uint64_t bytes) {
  ++entries_done_;
  bytes_done_ += bytes;
  Draw(false);
}

void ProgressBar::BytesDone(std::uint64_t bytes) {
  bytes_done_ += bytes;
  Draw(false);
}

void ProgressBar::ClearLine() {
  if (!shown_) return;
  std::lock_guard<std::mutex> lock(draw_mutex_);
  WriteText(Stream::kErr, Erase());
}

void ProgressBar::Hold() {
  if (!shown_) return;
  std::lock_guard<std::mutex> lock(draw_mutex_);
  // Set under the same lock as the erasing, so no worker can draw between the two.
  held_ = true;
  WriteText(Stream::kErr, Erase());
}

// Draws nothing itself; the bar comes back with the next report.
void ProgressBar::Resume() {
  std::lock_guard<std::mutex> lock(draw_mutex_);
  held_ = false;
}

void ProgressBar::Finish() {
  if (!shown_) return;
  // Forcing passes the time limit, but not a Hold still in force.
  Draw(true);
  WriteText(Stream::kErr, "\n");
}

// The caller holds draw_mutex_ and must write the result, because the drawn length is forgotten
// here.
std::string ProgressBar::Erase() {
  // Without the terminal's erase sequence the old line is written over with spaces.
  const std::string erase =
      sequences_ ? "\r\033[K" : "\r" + std::string(drawn_length_, ' ') + "\r";
  drawn_length_ = 0;
  return erase;
}

void ProgressBar::Draw(bool force) {
  if (!shown_) return;
  std::lock_guard<std::mutex> lock(draw_mutex_);
  if (held_) return;
  const Clock::time_point now = Clock::now();
  if (!force && now - last_draw_ < std::chrono::milliseconds(100)) return;
  last_draw_ = now;
  const double seconds = std::chrono::duration<double>(now - start_).count();
  ProgressState state;
  state.entries_done = entries_done_;
  state.total_entries = total_entries_;
  state.bytes_done = bytes_done_;
  state.total_bytes = total_bytes_;
  state.rate = seconds > 0 ? static_cast<double>(state.bytes_done) / seconds : 0;
  // Uses the copy in `state`, not the atomic: workers may raise that between the comparison and
  // the subtraction, and the unsigned difference would wrap.
  state.seconds_left = state.rate > 0 && total_bytes_ > state.bytes_done
                           ? static_cast<double>(total_bytes_ - state.bytes_done) / state.rate
                           : 0;
  state.estimated = TimeLeftIsKnown(seconds, state.bytes_done, total_bytes_);
  // One column short of the terminal's width: a line that reaches the last column makes some
  // terminals wrap, and every redraw would then leave a line behind. The width is asked each
  // time, so that a resized terminal is followed.
  const unsigned columns = TerminalColumns(Stream::kErr);
  const std::size_t width = (columns == 0 ? 80 : columns) - 1;
  const std::string line = ProgressLine(state, width);
  // One write: a console shows it at once rather than character by character.
  WriteText(Stream::kErr, Erase() + line);
  drawn_length_ = line.size();
}

}  // namespace host
