#include "tools/common/archive/stored_names.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

#include "psarc/format.h"

namespace host {
namespace {

constexpr std::size_t kLongestListedName = sizeof(ArchiveEntryRecord{}.name) - 1;

// The names block's lines as they decode, compared with the listed names of the selected
// entries. Line k names entry k + 1.
class NameLineScanner {
 public:
  NameLineScanner(const RecordList& records, const std::vector<std::size_t>& selected,
                  std::vector<ListedNameChange>& changes)
      : records_(records), wanted_(records.size(), false), changes_(changes) {
    for (std::size_t index : selected) {
      if (index < wanted_.size()) wanted_[index] = true;
    }
  }

  // False once no more lines are needed, or a zero byte ended the names.
  bool Take(std::string_view text) {
    while (!text.empty() && next_ < records_.size()) {
      const std::size_t end = std::min(text.find('\n'), text.size());
      const std::string_view piece = text.substr(0, end);
      const std::size_t zero = piece.find('\0');
      Hold(piece.substr(0, std::min(zero, piece.size())));
      if (zero != std::string_view::npos) {
        Finish();
        return false;
      }
      if (end == text.size()) return true;
      EndLine();
      text.remove_prefix(end + 1);
    }
    return next_ < records_.size();
  }

  // The names end: a line in progress names its entry.
  void Finish() {
    if (line_begun_ && next_ < records_.size()) EndLine();
    next_ = records_.size();
  }

 private:
  void Hold(std::string_view piece) {
    if (piece.empty()) return;
    line_begun_ = true;
    line_length_ += piece.size();
    if (!wanted_[next_]) return;
    const std::size_t room = kLongestListedName + 1 - std::min(line_.size(), kLongestListedName + 1);
    line_.append(piece.substr(0, std::min(room, piece.size())));
  }

  void EndLine() {
    if (wanted_[next_] && (line_length_ > kLongestListedName || line_ != records_[next_].name)) {
      changes_.push_back({next_, line_, line_length_});
    }
    ++next_;
    line_.clear();
    line_length_ = 0;
    line_begun_ = false;
  }

  const RecordList& records_;
  std::vector<bool> wanted_;
  std::vector<ListedNameChange>& changes_;
  std::size_t next_ = 1;  // the entry the line in progress names
  std::string line_;      // of the line in progress, at most one byte more than a record holds
  std::uint64_t line_length_ = 0;
  bool line_begun_ = false;
};

}  // namespace

StoredNameChanges ListedNameChanges(const Archive& archive,
                                    const std::vector<std::size_t>& selected) {
  StoredNameChanges result;
  const RecordList records = archive.Records();
  if (records.size() < 2 || selected.empty()) return result;
  const ArchiveEntryRecord& names = records[0];
  // The plug-in names no entry from a names block it cannot hold.
  if (names.size > psarc::kMaxEntrySize) {
    result.unreadable = "the names block claims " + std::to_string(names.size) +
                        " bytes, more than an entry may hold";
    return result;
  }
  // A block at a time, as the plug-in reads it: damage past the lines needed goes unread.
  const std::uint64_t span_bytes = archive.Header().block_size;
  const EntrySpans spans = archive.Spans(names, span_bytes);
  if (!spans.Cut() && names.size > span_bytes) {
    result.unreadable = "the block-length table does not give the names block's blocks";
    return result;
  }
  std::vector<ListedNameChange> changes;
  NameLineScanner scanner(records, selected, changes);
  bool more = true;
  for (std::size_t k = 0; k < spans.Count(); ++k) {
    const ArchiveEntryRecord span = spans.At(k);
    DecodedEntry decoded;
    const std::int32_t status = archive.Decode(span, &decoded);
    if (status != kQdxSuccess) {
      // As the plug-in does, a names block that does not decode names nothing.
      result.unreadable = archive.WhyNotDecoded(names, span, status);
      return result;
    }
    more = scanner.Take(std::string_view(reinterpret_cast<const char*>(decoded.Bytes()),
                                         static_cast<std::size_t>(decoded.Size())));
    if (!more) break;
  }
  if (more) scanner.Finish();
  // In the order of the selection, as the messages about them go; the lines came in the
  // archive's order.
  if (!std::is_sorted(selected.begin(), selected.end())) {
    std::vector<std::size_t> order(records.size(), SIZE_MAX);
    for (std::size_t k = 0; k < changes.size(); ++k) order[changes[k].index] = k;
    std::vector<ListedNameChange> in_order;
    for (std::size_t index : selected) {
      if (index < order.size() && order[index] != SIZE_MAX) {
        in_order.push_back(std::move(changes[order[index]]));
        order[index] = SIZE_MAX;
      }
    }
    changes = std::move(in_order);
  }
  result.changes = std::move(changes);
  return result;
}

namespace {

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

std::vector<std::string_view> Components(std::string_view name) {
  std::vector<std::string_view> components;
  std::size_t start = 0;
  for (std::size_t at = 0; at <= name.size(); ++at) {
    if (at < name.size() && !IsSeparator(name[at])) continue;
    components.push_back(name.substr(start, at - start));
    start = at + 1;
  }
  return components;
}

// What made `stored` into `listed`, component by component, once the front is dropped.
NameChange KindOfComponentChanges(std::string_view stored, std::string_view listed) {
  const std::vector<std::string_view> from = Components(stored);
  const std::vector<std::string_view> to = Components(listed);
  if (from.size() != to.size()) return NameChange::kOther;
  bool dot_dot = false;
  bool device = false;
  for (std::size_t i = 0; i < from.size(); ++i) {
    if (from[i] == to[i]) continue;
    if (from[i] == ".." && to[i] == "_") {
      dot_dot = true;
    } else if (to[i].size() == from[i].size() + 1 && to[i][0] == '_' && to[i].substr(1) == from[i]) {
      device = true;
    } else {
      return NameChange::kOther;
    }
  }
  if (dot_dot == device) return NameChange::kOther;
  return dot_dot ? NameChange::kDotDot : NameChange::kDeviceName;
}

}  // namespace

NameChange KindOfChange(const ListedNameChange& change, const ArchiveEntryRecord& record) {
  if (change.stored_length > kLongestListedName) return NameChange::kCut;
  std::string_view stored = change.stored;
  const std::string_view listed = record.name;
  const bool drive = stored.size() >= 2 && stored[1] == ':' &&
                     ((stored[0] >= 'A' && stored[0] <= 'Z') || (stored[0] >= 'a' && stored[0] <= 'z'));
  if (drive) stored.remove_prefix(2);
  const bool leading = !stored.empty() && IsSeparator(stored[0]);
  while (!stored.empty() && IsSeparator(stored[0])) stored.remove_prefix(1);
  if (stored == listed) return drive ? NameChange::kDrive : NameChange::kLeadingSeparator;
  // Its front dropped and a component changed besides: more than one kind.
  const NameChange kind = KindOfComponentChanges(stored, listed);
  return drive || leading ? NameChange::kOther : kind;
}

std::string ListedNameChangeText(const ListedNameChange& change, const ArchiveEntryRecord&) {
  if (change.stored_length > kLongestListedName) {
    return "its stored name of " + std::to_string(change.stored_length) +
           " bytes is cut to the " + std::to_string(kLongestListedName) + " bytes a listing holds";
  }
  return "stored as \"" + change.stored + "\"";
}

std::string NameChangesLine(NameChange kind, std::size_t count, const ListedNameChange& first,
                            const ArchiveEntryRecord& first_record, bool verbose) {
  const bool one = count == 1;
  std::string what;
  switch (kind) {
    case NameChange::kLeadingSeparator:
      // Its first character is the separator it lost.
      what = std::string(one ? " lost its leading \"" : " lost their leading \"") +
             first.stored[0] + "\"";
      break;
    case NameChange::kDrive:
      what = one ? " lost its drive" : " lost their drive";
      break;
    case NameChange::kDotDot:
      what = " had \"..\" written as \"_\"";
      break;
    case NameChange::kDeviceName:
      what = one ? " that Windows opens as a device got a leading \"_\""
                 : " that Windows opens as devices got a leading \"_\"";
      break;
    case NameChange::kCut:
      what = std::string(one ? " was" : " were") + " longer than the " +
             std::to_string(kLongestListedName) + " bytes a listing holds and " +
             (one ? "was" : "were") + " cut";
      break;
    case NameChange::kOther:
      what = one ? " is written otherwise than stored" : " are written otherwise than stored";
      break;
  }
  // The first as the example; of a name cut, only its length is worth telling.
  const std::string example = kind == NameChange::kCut
                                  ? "a name of " + std::to_string(first.stored_length) + " bytes"
                                  : "\"" + first.stored + "\"";
  std::string line = std::to_string(count) + (one ? " name" : " names") + what + ", as " +
                     example + " became \"" + std::string(first_record.name) + "\"";
  if (!one && !verbose) line += "; -v names each";
  return line;
}

}  // namespace host
