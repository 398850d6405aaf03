#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "tools/common/archive/archive.h"

// The names block of the archive a repack is made like, as stored: each entry's line, and what
// the text holds around them (whether the last line ends with a line feed, anything after the
// lines the entries take), so that a names block with entries left out or added keeps the form
// of the original.
namespace archive_builder {

class NamesText {
 public:
  // Decodes entry 0 of `archive` run by run, as the plug-in reads it. False with the problem
  // when it does not decode; a lack of memory throws std::bad_alloc.
  bool Read(const host::Archive& archive, std::string* problem);
  // Splits `text` as the plug-in does for `entry_count` entries, the names block included:
  // line k names entry k + 1, lines end at a line feed, and a zero byte ends the names.
  void Take(std::string text, std::size_t entry_count);

  // The entries from 1 on that have a line; those after them are named by their index.
  std::size_t NamedEntries() const { return lines_.size(); }
  // Entry `index`'s line (index 1 to NamedEntries()).
  std::string Line(std::size_t index) const;
  // The text with the lines of the entries `kept` marks (by index, the names block's place
  // included), then `added`'s lines, and what followed the lines in the original. Every kept
  // entry has a line.
  std::string Rebuilt(const std::vector<bool>& kept, const std::vector<std::string>& added) const;

 private:
  struct LineSpan {
    std::size_t start = 0;
    std::size_t length = 0;
  };
  std::string text_;
  std::vector<LineSpan> lines_;
  bool last_line_fed_ = false;  // the last line ends with a line feed
  std::size_t rest_ = 0;        // where the text after the lines begins
};

}  // namespace archive_builder
