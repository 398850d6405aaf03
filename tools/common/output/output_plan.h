#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// Where each entry of one extraction lands, decided in listing order before anything is written,
// so that no two entries of the same name share a file and the outcome does not depend on the
// workers. Names the file system takes as one (letter case, short names) are its to decide, when
// the files are written.
namespace host {

struct PlannedPath {
  std::string relative;    // '/'-separated path under the output folder; empty when unusable
  bool usable = false;     // false: a ".." would leave the output folder
  bool name_changed = false;  // characters mapped for the file system
  bool moved_aside = false;   // written as "name (N).ext" beside an earlier entry's path
  bool fallback = false;      // the name gives no file name: "Entry_<index>.bin" in its folder
  bool listed_otherwise = false;  // the plug-in listed the entry under another name than stored
};

// True when the entry lands under another name than its own, as told before the run.
inline bool IsRenamed(const PlannedPath& planned) {
  return planned.name_changed || planned.moved_aside || planned.fallback ||
         planned.listed_otherwise;
}

// A plan kept as the planner's tree of paths, each entry a node of it and its marks: a plan of
// millions of entries costs the bytes of their distinct path components and a few bytes an
// entry, and each path is made when it is asked for.
class OutputPlan {
 public:
  OutputPlan();
  // A plan of paths laid out whole, as a caller made them (a test, say).
  OutputPlan(const std::vector<PlannedPath>& paths);  // NOLINT: a plan whichever way it is held
  OutputPlan(OutputPlan&&) noexcept;
  OutputPlan& operator=(OutputPlan&&) noexcept;
  ~OutputPlan();

  std::size_t size() const;
  PlannedPath operator[](std::size_t i) const;
  // The plug-in listed entry `i` under another name than stored.
  void MarkListedOtherwise(std::size_t i);

 private:
  friend OutputPlan PlanOutputs(const std::vector<std::string_view>& names,
                                const std::vector<std::size_t>& indices, bool windows_rules);
  struct Paths;  // the tree and each entry's node and marks
  std::unique_ptr<Paths> paths_;
};

// `indices[i]`: the archive's index of the entry named `names[i]`, for its fallback name.
OutputPlan PlanOutputs(const std::vector<std::string_view>& names,
                       const std::vector<std::size_t>& indices, bool windows_rules);

// The same plan with every path made at once.
std::vector<PlannedPath> PlanOutputPaths(const std::vector<std::string>& names,
                                         const std::vector<std::size_t>& indices,
                                         bool windows_rules);
// The same with views of names held elsewhere (the listing's records), which a listing of
// millions need not copy.
std::vector<PlannedPath> PlanOutputPaths(const std::vector<std::string_view>& names,
                                         const std::vector<std::size_t>& indices,
                                         bool windows_rules);

// "name (N).ext", within the 255 bytes a file name may take: the stem is shortened (never inside
// a UTF-8 sequence), the number and the extension are kept. The extension is what follows the
// last dot that is not the component's first character.
std::string NumberedName(const std::string& component, unsigned number);

}  // namespace host
