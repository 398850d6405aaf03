/*
 * Reads the names block, entry 0, into one string and cuts it into a line for each later entry,
 * then builds a new block from the lines kept and the names added. Lines are stored as positions
 * in the text, and whatever follows the last one is carried over unchanged. Read or Take must come
 * before Line and Rebuilt, which work on what they stored.
 */
#include "tools/psarc-pack/repack_names.h"

#include <new>

#include "contract/host_interface.h"
#include "tools/common/archive/read_result.h"

namespace archive_builder {
namespace {

constexpr std::uint64_t kRunBytes = std::uint64_t{1} << 20;

}  // namespace

bool NamesText::Read(const host::Archive& archive, std::string* problem) {
  const host::RecordList records = archive.Records();
  if (records.empty()) {
    Take(std::string(), 0);
    return true;
  }
  const ArchiveEntryRecord& names = records[0];
  std::string text;
  const host::EntrySpans runs = archive.Spans(names, kRunBytes);
  for (std::size_t k = 0; k < runs.Count(); ++k) {
    const ArchiveEntryRecord run = runs.At(k);
    host::DecodedEntry decoded;
    const std::int32_t result = archive.Decode(run, &decoded);
    if (result == kQdxNoMemory || result == host::kHostNoMemory) throw std::bad_alloc();
    if (result != kQdxSuccess) {
      *problem = "its names block cannot be read: " + archive.WhyNotDecoded(names, run, result);
      return false;
    }
    text.append(reinterpret_cast<const char*>(decoded.Bytes()), static_cast<std::size_t>(decoded.Size()));
  }
  Take(std::move(text), records.size());
  return true;
}

void NamesText::Take(std::string text, std::size_t entry_count) {
  text_ = std::move(text);
  lines_.clear();
  last_line_fed_ = false;
  std::size_t at = 0;
  // Entry 0 has no line of its own, so 3 entries take at most 2 lines; further text belongs to the
  // rest.
  while (lines_.size() + 1 < entry_count && at < text_.size()) {
    // The length is given because the zero byte would otherwise end the literal.
    const std::size_t stop = text_.find_first_of(std::string("\n\0", 2), at);
    const std::size_t end = stop == std::string::npos ? text_.size() : stop;
    const bool fed = stop != std::string::npos && text_[stop] == '\n';
    // A line that is cut off by the text's end or a zero byte names its entry only when it
    // holds something.
    if (fed || end > at) {
      lines_.push_back({at, end - at});
      last_line_fed_ = fed;
    }
    // With 3 entries, "a", newline, "b", zero byte gives the lines "a" and "b", and the rest
    // starts at the zero byte, offset 3.
    at = fed ? end + 1 : end;
    if (!fed) break;
  }
  rest_ = at;
}

// Lines count from 1, like the entries they name; the index must not be 0 or beyond the last line.
std::string NamesText::Line(std::size_t index) const {
  const LineSpan& line = lines_[index - 1];
  return text_.substr(line.start, line.length);
}

// `kept` goes by entry index, and its place 0 is not looked at. An entry without a line adds
// nothing, even if kept.
std::string NamesText::Rebuilt(const std::vector<bool>& kept,
                               const std::vector<std::string>& added) const {
  std::string out;
  for (std::size_t index = 1; index < kept.size() && index <= lines_.size(); ++index) {
    if (!kept[index]) continue;
    out.append(text_, lines_[index - 1].start, lines_[index - 1].length);
    out += '\n';
  }
  for (const std::string& name : added) out += name + '\n';
  // Without a line of the original to follow, the names go as psarc-pack writes them.
  if (!out.empty() && !last_line_fed_) out.pop_back();
  out.append(text_, rest_, std::string::npos);
  return out;
}

}  // namespace archive_builder
