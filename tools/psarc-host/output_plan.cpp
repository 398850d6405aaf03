/*
 * Gives each usable entry name of one extraction its own output path. PlanOutputPaths walks the
 * names in order, maps each through MapEntryName, and checks the resulting folders and file
 * against a PathClaims that lives for that one call. The earlier entry keeps its path, and a later
 * one that collides gets a number from NumberedName. Each decision rests on the claims made before
 * it, so the same names in another order can give different paths.
 */
#include "tools/psarc-host/output_plan.h"

#include <map>
#include <set>

#include "tools/psarc-host/name_mapping.h"

namespace host {
namespace {

// The paths one extraction has claimed, compared as the file system compares them.
class PathClaims {
 public:
  explicit PathClaims(bool ignore_case) : ignore_case_(ignore_case) {}

  // Lookups and inserts in the sets and the map all go through this key, so the two sides compare
  // alike. The paths handed out keep their own spelling.
  std::string Key(const std::string& path) const { return ignore_case_ ? FoldCase(path) : path; }
  bool IsFile(const std::string& path) const { return files_.count(Key(path)) != 0; }
  bool IsTaken(const std::string& path) const {
    return files_.count(Key(path)) != 0 || folders_.count(Key(path)) != 0;
  }
  void ClaimFile(const std::string& path) { files_.insert(Key(path)); }
  void ClaimFolder(const std::string& path) { folders_.insert(Key(path)); }

  // The path a folder of the names was moved to, when an earlier file took its place.
  const std::string* MovedFolder(const std::string& named) const {
    const auto found = moved_folders_.find(Key(named));
    return found == moved_folders_.end() ? nullptr : &found->second;
  }
  // Keyed by the folder as the names spell it, because later entries arrive with that spelling and
  // know nothing of the move.
  void MoveFolder(const std::string& named, const std::string& actual) {
    moved_folders_[Key(named)] = actual;
  }

 private:
  bool ignore_case_;
  std::set<std::string> files_;
  std::set<std::string> folders_;
  std::map<std::string, std::string> moved_folders_;
};

std::string Join(const std::string& folder, const std::string& name) {
  return folder.empty() ? name : folder + "/" + name;
}

// The first "name (N).ext" beside `folder` that this extraction has not taken.
std::string FreePathBeside(const PathClaims& claims, const std::string& folder,
                           const std::string& component) {
  // Numbering starts at 2, the unnumbered path counting as the first. The result is not claimed
  // here; the caller must claim it before asking for another.
  for (unsigned number = 2;; ++number) {
    const std::string candidate = Join(folder, NumberedName(component, number));
    if (!claims.IsTaken(candidate)) return candidate;
  }
}

}  // namespace

std::string NumberedName(const std::string& component, unsigned number) {
  const std::size_t dot = component.rfind('.');
  const std::string suffix = " (" + std::to_string(number) + ")";
  // "a.tar.gz" with 2 becomes "a.tar (2).gz", while "README" and ".cfg" have no extension to keep
  // and become "README (2)" and ".cfg (2)".
  if (dot == std::string::npos || dot == 0) return component + suffix;
  return component.substr(0, dot) + suffix + component.substr(dot);
}

std::vector<PlannedPath> PlanOutputPaths(const std::vector<std::string>& names, bool windows_rules,
                                         bool ignore_case) {
  PathClaims claims(ignore_case);
  std::vector<PlannedPath> plan(names.size());
  for (std::size_t i = 0; i < names.size(); ++i) {
    const MappedName mapped = MapEntryName(names[i], windows_rules);
    PlannedPath& planned = plan[i];
    planned.usable = mapped.usable;
    planned.name_changed = mapped.changed;
    // A skipped entry claims nothing, yet keeps its slot, so plan[i] still answers names[i].
    if (!mapped.usable) continue;

    std::string named;   // the folder as the names give it
    std::string actual;  // where it really is
    for (std::size_t c = 0; c + 1 < mapped.components.size(); ++c) {
      named = Join(named, mapped.components[c]);
      // For "a", "a/b", "a/c", the second entry finds the file "a" in its way and moves the folder
      // to "a (2)". The third must reuse that move, or it would find "a (2)" taken and split the
      // folder into "a (3)".
      const std::string* moved = claims.MovedFolder(named);
      std::string folder = moved != nullptr ? *moved : Join(actual, mapped.components[c]);
      if (moved == nullptr && claims.IsFile(folder)) {
        folder = FreePathBeside(claims, actual, mapped.components[c]);
        claims.MoveFolder(named, folder);
        planned.moved_aside = true;
      } else if (moved != nullptr) {
        planned.moved_aside = true;
      }
      claims.ClaimFolder(folder);
      actual = folder;
    }
    std::string file = Join(actual, mapped.components.back());
    // A file yields to folders too: after "a/b", an entry "a" becomes "a (2)". Folders above yield
    // only to files, since entries may share a folder.
    if (claims.IsTaken(file)) {
      file = FreePathBeside(claims, actual, mapped.components.back());
      planned.moved_aside = true;
    }
    claims.ClaimFile(file);
    planned.relative = file;
  }
  return plan;
}

}  // namespace host
