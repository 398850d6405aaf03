/*
 * Finds the selected entries whose name in the archive's own names block differs from the one the
 * plug-in listed, and words the difference for messages. ListedNameChanges decodes record 0 once
 * and compares its lines with the records; ListedNameChangeText then tells a name too long for a
 * record from one changed otherwise.
 */
#include "tools/psarc-host/archive/stored_names.h"

#include <algorithm>
#include <string_view>

namespace host {
namespace {

// One byte of the record's name array is left for the terminator.
constexpr std::size_t kLongestListedName = sizeof(ArchiveEntryRecord{}.name) - 1;

}  // namespace

std::vector<ListedNameChange> ListedNameChanges(const Archive& archive,
                                                const std::vector<std::size_t>& selected) {
  std::vector<ListedNameChange> changes;
  const RecordList records = archive.Records();
  if (records.size() < 2 || selected.empty()) return changes;
  DecodedEntry names;
  if (archive.Decode(records[0], &names) != kQdxSuccess) return changes;
  // The lines as the plug-in splits them: each ends with a line feed, the last may end with the
  // text. Line k names entry k + 1.
  const std::string_view text(reinterpret_cast<const char*>(names.Bytes()),
                              static_cast<std::size_t>(names.Size()));
  std::vector<std::string_view> lines;
  // Stops at one line for each record after the first. "a\nb\n" gives two lines, as nothing
  // follows the final line feed.
  for (std::size_t at = 0; at < text.size() && lines.size() + 1 < records.size();) {
    const std::size_t end = std::min(text.find('\n', at), text.size());
    lines.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  for (std::size_t index : selected) {
    // Record 0 is the names block itself, and an entry past the last line has no stored name to
    // compare.
    if (index == 0 || index > lines.size()) continue;
    const std::string_view stored = lines[index - 1];
    if (stored == records[index].name) continue;
    // Copied, because the views point into `names`, whose block is freed on return.
    changes.push_back({index, std::string(stored)});
  }
  return changes;
}

std::string ListedNameChangeText(const ListedNameChange& change, const ArchiveEntryRecord& record) {
  if (change.stored.size() > kLongestListedName) {
    return "its stored name of " + std::to_string(change.stored.size()) +
           " bytes is longer than a record holds (" + std::to_string(kLongestListedName) +
           " bytes): listed by the plug-in as \"" + record.name + "\"";
  }
  return "stored as \"" + change.stored + "\", listed by the plug-in as \"" + record.name + "\"";
}

}  // namespace host
