#include "psarc/entry_namer.h"

#include <algorithm>
#include <cstring>

namespace psarc {

bool EntryNamer::Take(const char* bytes, std::size_t count) {
  std::size_t position = 0;
  while (!ended_ && next_ < record_count_ && position < count) {
    // The line's bytes in this piece run to its line feed, the text's zero byte or the piece's
    // end; they are held at once, as far as the record keeps them, and the rest skipped.
    const char* begin = bytes + position;
    const char* stop = begin;
    while (stop < bytes + count && *stop != '\n' && *stop != '\0') ++stop;
    if (stop > begin) {
      line_begun_ = true;
      const char* kept = begin;
      if (held_length_ == 0) {
        while (kept < stop && (*kept == '/' || *kept == '\\')) ++kept;
      }
      const std::size_t length =
          std::min<std::size_t>(kMaxNameLength - held_length_, static_cast<std::size_t>(stop - kept));
      std::memcpy(held_ + held_length_, kept, length);
      held_length_ += length;
    }
    position = static_cast<std::size_t>(stop - bytes);
    if (position == count) break;
    if (*stop == '\0') {
      Finish();
      return false;
    }
    EndLine();
    ++position;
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
