#include "psarc/entry_namer.h"

#include <algorithm>
#include <cstring>

namespace psarc {

bool EntryNamer::Take(const char* bytes, std::size_t count) {
  std::size_t position = 0;
  while (!ended_ && next_ < record_count_ && position < count) {
    const char c = bytes[position++];
    if (c == '\0') {
      Finish();
      return false;
    }
    if (c == '\n') {
      EndLine();
      continue;
    }
    line_begun_ = true;
    if (held_length_ == 0 && (c == '/' || c == '\\')) continue;
    if (held_length_ < kMaxNameLength) {
      held_[held_length_++] = c;
      continue;
    }
    // The record is full: skip to the line's end, or the text's, without holding any of it.
    const char* rest = bytes + position;
    const std::size_t rest_count = count - position;
    const auto* line_feed = static_cast<const char*>(std::memchr(rest, '\n', rest_count));
    const auto* zero = static_cast<const char*>(std::memchr(rest, '\0', rest_count));
    const char* stop = std::min(line_feed != nullptr ? line_feed : rest + rest_count,
                                zero != nullptr ? zero : rest + rest_count);
    position += static_cast<std::size_t>(stop - rest);
  }
  return !ended_ && next_ < record_count_;
}

void EntryNamer::EndLine() {
  char* name = records_[next_].name;
  if (!MakeSafeName(held_, held_length_, name)) WriteFallbackName(next_, name);
  ++next_;
  held_length_ = 0;
  line_begun_ = false;
}

void EntryNamer::Finish() {
  if (!ended_ && line_begun_ && next_ < record_count_) EndLine();
  ended_ = true;
  for (; next_ < record_count_; ++next_) WriteFallbackName(next_, records_[next_].name);
}

void EntryNamer::NameAllByIndex() {
  for (std::uint32_t k = 1; k < record_count_; ++k) WriteFallbackName(k, records_[k].name);
  ended_ = true;
  next_ = record_count_;
}

void AssignEntryNames(const char* text, std::size_t text_length, ArchiveEntryRecord* records,
                      std::uint32_t record_count) {
  EntryNamer namer(records, record_count);
  (void)namer.Take(text, text_length);
  namer.Finish();
}

}  // namespace psarc
