#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/common/archive/record_list.h"
#include "tools/psarc-pack/pack_inputs.h"

// Which entry of the archive a repack is made like each given file stands for: the one that
// `psarc-host extract` writes as that file. The entries' listed names go through the same name
// mapping and output plan as extract's (renames, "name (N).ext" for names taken before), so a
// folder extract wrote packs back onto the entries it came from.
namespace archive_builder {

constexpr std::size_t kNoFile = SIZE_MAX;

struct FileMatch {
  std::vector<std::size_t> file_of_entry;  // by entry index: the file's place in `files`, or kNoFile
  std::vector<std::size_t> added;          // the files that stand for no entry, in their order
};

struct MatchRules {
  bool windows_rules = false;  // names mapped as extract maps them on Windows
  // Names compare without ASCII letter case: the archive says its readers compare them so, or
  // the file system does. A file whose name differs from an entry's path only in case then
  // stands for that entry.
  bool fold_case = false;
};

// Matches `files` to the entries of `records` (entry 0, the names block, is never one a file
// stands for). Where two entries' paths differ only in letter case, a file system that ignores
// case made extract write the later one as "name (N).ext"; an entry left without a file is
// then found under that name. False with the problem when two files stand for one entry.
bool MatchFiles(host::RecordList records, const std::vector<FileToPack>& files,
                const MatchRules& rules, FileMatch* match, std::string* problem);

}  // namespace archive_builder
