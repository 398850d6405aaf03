/*
 * Pairs files with archive entries in three passes, from the surest match to the loosest: the
 * exact planned path, the path without ASCII case if the rules allow it, then the numbered names
 * of entries whose paths differ only in case. Each pass looks only at files the earlier ones left
 * over. Matches gather in a list per entry, so that two files claiming one entry show up at the
 * end as a problem. Files no pass matched become the added ones, in their given order.
 */
#include "tools/psarc-pack/repack_matching.h"

#include <unordered_map>

#include "tools/common/console/display_text.h"
#include "tools/common/output/output_plan.h"

namespace archive_builder {
namespace {

// Changes only A to Z; bytes outside ASCII stay as they are, so names that differ in the case of
// other letters remain different.
std::string Folded(std::string name) {
  for (char& c : name) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return name;
}

std::string Shown(const std::string& text) { return "\"" + host::EscapeControls(text) + "\""; }

}  // namespace

bool MatchFiles(host::RecordList records, const std::vector<FileToPack>& files,
                const MatchRules& rules, FileMatch* match, std::string* problem) {
  std::vector<std::string> names;
  std::vector<std::size_t> indices;
  for (std::size_t index = 1; index < records.size(); ++index) {
    names.emplace_back(records[index].name);
    indices.push_back(index);
  }
  const std::vector<host::PlannedPath> plan = host::PlanOutputPaths(names, indices, rules.windows_rules);

  std::unordered_map<std::string, std::size_t> entry_of_path;
  std::unordered_map<std::string, std::vector<std::size_t>> entries_of_folded;
  for (std::size_t position = 0; position < plan.size(); ++position) {
    if (!plan[position].usable) continue;
    // The first entry keeps a path if it comes twice, as emplace does not replace.
    entry_of_path.emplace(plan[position].relative, indices[position]);
    entries_of_folded[Folded(plan[position].relative)].push_back(indices[position]);
  }

  std::vector<std::vector<std::size_t>> files_of_entry(records.size());
  std::vector<bool> matched(files.size(), false);
  const auto take = [&](std::size_t file, std::size_t entry) {
    files_of_entry[entry].push_back(file);
    matched[file] = true;
  };
  // Exact names go first for all files, so that a file matched by folding cannot take an entry
  // whose exact file comes later in the list.
  for (std::size_t file = 0; file < files.size(); ++file) {
    const auto found = entry_of_path.find(files[file].name);
    if (found != entry_of_path.end()) take(file, found->second);
  }
  if (rules.fold_case) {
    for (std::size_t file = 0; file < files.size(); ++file) {
      if (matched[file]) continue;
      const auto found = entries_of_folded.find(Folded(files[file].name));
      if (found == entries_of_folded.end()) continue;
      // Prefers an entry still without a file. With entries "A.txt" and "a.txt" and files "A.txt"
      // and "a.TXT", the first file matches exactly and the second gets "a.txt". If all are taken,
      // the first entry gets a second file, which is reported below.
      std::size_t entry = found->second.front();
      for (std::size_t candidate : found->second) {
        if (files_of_entry[candidate].empty()) {
          entry = candidate;
          break;
        }
      }
      take(file, entry);
    }
  }

  // Entries of a case pair without a file: extract numbered them when the file system took
  // both names for one, counting from 2 for each name.
  std::unordered_map<std::string, std::size_t> file_of_name;
  for (std::size_t file = 0; file < files.size(); ++file) {
    if (!matched[file]) file_of_name.emplace(rules.fold_case ? Folded(files[file].name) : files[file].name, file);
  }
  for (std::size_t position = 0; position < plan.size() && !file_of_name.empty(); ++position) {
    const host::PlannedPath& planned = plan[position];
    const std::size_t entry = indices[position];
    if (!planned.usable || !files_of_entry[entry].empty()) continue;
    const std::size_t pair = entries_of_folded[Folded(planned.relative)].size();
    if (pair < 2) continue;
    // The number belongs to the last component: "a/b.txt" splits into "a/" and "b.txt".
    const std::size_t slash = planned.relative.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : planned.relative.substr(0, slash + 1);
    const std::string component = planned.relative.substr(folder.size());
    // Two entries that fold alike try the numbers 2 and 3, three entries 2 to 4; the lowest that
    // names a leftover file wins.
    for (unsigned number = 2; number <= pair + 1; ++number) {
      const std::string numbered = folder + host::NumberedName(component, number);
      const auto found = file_of_name.find(rules.fold_case ? Folded(numbered) : numbered);
      if (found == file_of_name.end()) continue;
      take(found->second, entry);
      // Erased so that the next entry of the same case group cannot take this file again.
      file_of_name.erase(found);
      break;
    }
  }

  match->file_of_entry.assign(records.size(), kNoFile);
  match->added.clear();
  for (std::size_t entry = 0; entry < records.size(); ++entry) {
    const std::vector<std::size_t>& given = files_of_entry[entry];
    if (given.size() > 1) {
      *problem = Shown(files[given[0]].name) + " and " + Shown(files[given[1]].name) +
                 " both stand for entry #" + std::to_string(entry) + " " + Shown(records[entry].name);
      return false;
    }
    if (!given.empty()) match->file_of_entry[entry] = given[0];
  }
  for (std::size_t file = 0; file < files.size(); ++file) {
    if (!matched[file]) match->added.push_back(file);
  }
  return true;
}

}  // namespace archive_builder
