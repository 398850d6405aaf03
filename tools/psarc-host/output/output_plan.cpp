#include "tools/psarc-host/output/output_plan.h"

#include <unordered_map>
#include <unordered_set>

#include "tools/psarc-host/output/name_mapping.h"

namespace host {
namespace {

constexpr std::size_t kMaxComponentBytes = 255;

// The paths one extraction has claimed, as the names give them.
class PathClaims {
 public:
  bool IsFile(const std::string& path) const { return files_.count(path) != 0; }
  bool IsTaken(const std::string& path) const {
    return files_.count(path) != 0 || folders_.count(path) != 0;
  }
  void ClaimFile(const std::string& path) { files_.insert(path); }
  void ClaimFolder(const std::string& path) { folders_.insert(path); }

  // The path a folder of the names was moved to, when an earlier file took its place.
  const std::string* MovedFolder(const std::string& named) const {
    const auto found = moved_folders_.find(named);
    return found == moved_folders_.end() ? nullptr : &found->second;
  }
  void MoveFolder(const std::string& named, const std::string& actual) {
    moved_folders_[named] = actual;
  }

  // The next number to try beside `path`: counting on from the last one given keeps a name that
  // repeats N times at N steps, not N * N / 2.
  unsigned& NextNumber(const std::string& path) {
    unsigned& next = next_numbers_[path];
    if (next < 2) next = 2;
    return next;
  }

 private:
  std::unordered_set<std::string> files_;
  std::unordered_set<std::string> folders_;
  std::unordered_map<std::string, std::string> moved_folders_;
  std::unordered_map<std::string, unsigned> next_numbers_;
};

std::string Join(const std::string& folder, const std::string& name) {
  return folder.empty() ? name : folder + "/" + name;
}

// The first "name (N).ext" beside `folder` that this extraction has not taken.
std::string FreePathBeside(PathClaims& claims, const std::string& folder,
                           const std::string& component) {
  unsigned& next = claims.NextNumber(Join(folder, component));
  for (;;) {
    const std::string candidate = Join(folder, NumberedName(component, next++));
    if (!claims.IsTaken(candidate)) return candidate;
  }
}

}  // namespace

std::string NumberedName(const std::string& component, unsigned number) {
  const std::string suffix = " (" + std::to_string(number) + ")";
  const std::size_t dot = component.rfind('.');
  std::size_t stem_end = dot == std::string::npos || dot == 0 ? component.size() : dot;
  // An extension too long to keep beside a number is part of the stem.
  if (component.size() - stem_end + suffix.size() >= kMaxComponentBytes) stem_end = component.size();
  const std::string extension = component.substr(stem_end);
  std::size_t stem_length = stem_end;
  const std::size_t room = kMaxComponentBytes - extension.size() - suffix.size();
  if (stem_length > room) {
    stem_length = room;
    while (stem_length > 0 && (static_cast<unsigned char>(component[stem_length]) & 0xC0) == 0x80) {
      --stem_length;
    }
  }
  return component.substr(0, stem_length) + suffix + extension;
}

std::vector<PlannedPath> PlanOutputPaths(const std::vector<std::string>& names,
                                         const std::vector<std::size_t>& indices,
                                         bool windows_rules) {
  PathClaims claims;
  std::vector<PlannedPath> plan(names.size());
  for (std::size_t i = 0; i < names.size(); ++i) {
    MappedName mapped = MapEntryName(names[i], windows_rules);
    PlannedPath& planned = plan[i];
    if (mapped.climbs) continue;
    planned.usable = true;
    planned.name_changed = mapped.changed;
    if (!mapped.usable || mapped.ends_at_folder) {
      // As the plug-in names an entry the names block leaves unnamed.
      mapped.components.push_back("Entry_" + std::to_string(indices[i]) + ".bin");
      planned.fallback = true;
    }

    std::string named;   // the folder as the names give it
    std::string actual;  // where it really is
    for (std::size_t c = 0; c + 1 < mapped.components.size(); ++c) {
      named = Join(named, mapped.components[c]);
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
