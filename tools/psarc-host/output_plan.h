#pragma once

#include <string>
#include <vector>

// Where each entry of one extraction lands, decided in listing order before anything is written,
// so that no entry overwrites another's bytes and the outcome does not depend on the workers.
namespace host {

struct PlannedPath {
  std::string relative;    // '/'-separated path under the output folder; empty when unusable
  bool usable = false;     // false: the name leaves nothing usable or would leave the folder
  bool name_changed = false;  // characters mapped for the file system
  bool moved_aside = false;   // written as "name (N).ext" beside an earlier entry's path
};

// `ignore_case`: two paths that differ only in letter case are the same file (Windows).
std::vector<PlannedPath> PlanOutputPaths(const std::vector<std::string>& names, bool windows_rules,
                                         bool ignore_case);

// "name (N).ext": the form of a path moved aside; the extension is what follows the last dot
// that is not the component's first character.
std::string NumberedName(const std::string& component, unsigned number);

}  // namespace host
