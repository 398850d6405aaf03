#pragma once

#include <cstddef>
#include <cstdint>

#include "contract/host_interface.h"
#include "psarc/entry_names.h"

namespace psarc {

// Names records 1 and up from the names text as it is decoded, one piece at a time: one line
// each (lines end with a line feed, the last may end with the text, a zero byte ends the text).
// Of each line it holds no more than a record keeps, after the leading separators that a safe
// name drops anyway: the rest of an over-long line is skipped, so a names block costs the same
// whatever it claims. Entries without a usable line of their own get their fallback name.
class EntryNamer {
 public:
  EntryNamer(ArchiveEntryRecord* records, std::uint32_t record_count)
      : records_(records), record_count_(record_count) {}

  // Takes the next `count` bytes of the text; false once nothing more is needed (every entry
  // has its line, or a zero byte ended the text).
  [[nodiscard]] bool Take(const char* bytes, std::size_t count);
  // The text has ended: a line in progress names its entry, the entries after it fall back.
  void Finish();
  // A names block that does not decode names nothing: every entry gets its fallback name.
  void NameAllByIndex();

 private:
  void EndLine();

  ArchiveEntryRecord* records_;
  std::uint32_t record_count_;
  std::uint32_t next_ = 1;        // the record the line in progress names
  bool ended_ = false;            // a zero byte or the last needed line feed has come
  bool line_begun_ = false;       // bytes of the line in progress have come, if only separators
  std::size_t held_length_ = 0;
  char held_[kMaxNameLength];     // the line in progress, from its first non-separator byte
};

// Names records 1 and up from the whole names text at once.
void AssignEntryNames(const char* text, std::size_t text_length, ArchiveEntryRecord* records,
                      std::uint32_t record_count);

}  // namespace psarc
