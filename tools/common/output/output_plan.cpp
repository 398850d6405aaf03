#include "tools/common/output/output_plan.h"

#include <algorithm>
#include <cstdint>
#include <deque>
#include <functional>
#include <new>
#include <string_view>
#include <unordered_map>

#include "tools/common/output/name_mapping.h"

namespace host {
namespace {

constexpr std::size_t kMaxComponentBytes = 255;

// Every path the plan has met, as a node: node 0 is the output folder and each other node one
// component under its parent. A deep name costs a few bytes per component, not its whole folder
// path again at every level.
class PathTree {
 public:
  using Node = std::uint32_t;
  static constexpr Node kRoot = 0;
  static constexpr Node kNone = UINT32_MAX;

  PathTree() : nodes_(1, Entry{kRoot, 0}), slots_(kFirstSlots, kNone) {}

  // The node of `component` under `parent`, added when the plan has not met it yet.
  Node Child(Node parent, std::string_view component) {
    const std::size_t slot = SlotOf(parent, component);
    if (slots_[slot] != kNone) return slots_[slot];
    // 32-bit ids and offsets keep a node at 8 bytes; more than that is more than memory holds.
    if (nodes_.size() >= kNone || component.size() > UINT32_MAX - components_.size()) {
      throw std::bad_alloc();
    }
    const Node node = static_cast<Node>(nodes_.size());
    nodes_.push_back(Entry{parent, static_cast<std::uint32_t>(components_.size())});
    components_.append(component);
    slots_[slot] = node;
    // A quarter of the slots stays free, so that a search ends soon.
    if (nodes_.size() * 4 > slots_.size() * 3) Grow();
    return node;
  }

  // Keeps the nodes and gives up the index that finds them: a finished plan only asks for paths.
  void DropIndex() { std::vector<Node>().swap(slots_); }

  // The '/'-separated path of `node` under the output folder.
  std::string PathOf(Node node) const {
    std::size_t length = 0;
    for (Node at = node; at != kRoot; at = nodes_[at].parent) length += ComponentOf(at).size() + 1;
    std::string path(length == 0 ? 0 : length - 1, '/');
    std::size_t end = path.size();
    for (Node at = node; at != kRoot; at = nodes_[at].parent) {
      const std::string_view component = ComponentOf(at);
      end -= component.size();
      std::copy(component.begin(), component.end(), path.begin() + end);
      if (end > 0) --end;  // past the '/' before it
    }
    return path;
  }

 private:
  struct Entry {
    Node parent;
    std::uint32_t component_start;  // in components_; it runs to the next node's start
  };
  static constexpr std::size_t kFirstSlots = 64;

  std::string_view ComponentOf(Node node) const {
    const std::size_t start = nodes_[node].component_start;
    const std::size_t end =
        node + 1 < nodes_.size() ? nodes_[node + 1].component_start : components_.size();
    return std::string_view(components_).substr(start, end - start);
  }

  // The slot holding the node of `component` under `parent`, or the free slot it would take.
  std::size_t SlotOf(Node parent, std::string_view component) const {
    const std::size_t mask = slots_.size() - 1;
    // The product's high half brings every bit of the key down to the slot bits.
    const std::uint64_t key = std::hash<std::string_view>()(component) ^ parent;
    const std::uint64_t mixed = key * 0x9E3779B97F4A7C15u;
    std::size_t slot = static_cast<std::size_t>(mixed ^ (mixed >> 32)) & mask;
    while (slots_[slot] != kNone &&
           (nodes_[slots_[slot]].parent != parent || ComponentOf(slots_[slot]) != component)) {
      slot = (slot + 1) & mask;
    }
    return slot;
  }

  // Twice the slots, each node placed again.
  void Grow() {
    std::vector<Node>(slots_.size() * 2, kNone).swap(slots_);
    for (Node node = 1; node < nodes_.size(); ++node) {
      slots_[SlotOf(nodes_[node].parent, ComponentOf(node))] = node;
    }
  }

  std::deque<Entry> nodes_;  // a deque: growing moves no node, so it never holds two copies
  std::string components_;   // every node's component, one after another
  std::vector<Node> slots_;  // nodes by (parent, component), open addressing; kNone: free
};

using PathNode = PathTree::Node;

// The paths one extraction has claimed, as the names give them.
class PathClaims {
 public:
  PathNode Child(PathNode folder, std::string_view component) {
    return tree_.Child(folder, component);
  }
  std::string PathOf(PathNode path) const { return tree_.PathOf(path); }
  PathTree TakeTree() { return std::move(tree_); }

  bool IsFile(PathNode path) const { return ClaimOf(path) == Claim::kFile; }
  bool IsTaken(PathNode path) const { return ClaimOf(path) != Claim::kNone; }
  void ClaimFile(PathNode path) { SetClaim(path, Claim::kFile); }
  void ClaimFolder(PathNode path) { SetClaim(path, Claim::kFolder); }

  // The node a folder of the names was moved to, when an earlier file took its place; kNone
  // when it was not.
  PathNode MovedFolder(PathNode named) const {
    const auto found = moved_folders_.find(named);
    return found == moved_folders_.end() ? PathTree::kNone : found->second;
  }
  void MoveFolder(PathNode named, PathNode actual) { moved_folders_[named] = actual; }

  // The next number to try beside `path`: counting on from the last one given keeps a name that
  // repeats N times at N steps, not N * N / 2.
  unsigned& NextNumber(PathNode path) {
    unsigned& next = next_numbers_[path];
    if (next < 2) next = 2;
    return next;
  }

 private:
  enum class Claim : std::uint8_t { kNone, kFolder, kFile };

  Claim ClaimOf(PathNode path) const {
    return path < claims_.size() ? claims_[path] : Claim::kNone;
  }
  void SetClaim(PathNode path, Claim claim) {
    if (path >= claims_.size()) claims_.resize(path + std::size_t{1}, Claim::kNone);
    claims_[path] = claim;
  }

  PathTree tree_;
  std::vector<Claim> claims_;  // by node
  std::unordered_map<PathNode, PathNode> moved_folders_;
  std::unordered_map<PathNode, unsigned> next_numbers_;
};

// The first "name (N).ext" beside `folder` that this extraction has not taken.
PathNode FreePathBeside(PathClaims& claims, PathNode folder, const std::string& component) {
  unsigned& next = claims.NextNumber(claims.Child(folder, component));
  for (;;) {
    const PathNode candidate = claims.Child(folder, NumberedName(component, next++));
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

// The marks of an entry, a bit each.
enum PlanMark : std::uint8_t {
  kUsable = 1,
  kNameChanged = 2,
  kMovedAside = 4,
  kFallback = 8,
  kListedOtherwise = 16,
};

struct OutputPlan::Paths {
  PathTree tree;
  std::vector<PathNode> nodes;  // each entry's; kNone where unusable
  std::vector<std::uint8_t> marks;
};

OutputPlan::OutputPlan() = default;

OutputPlan::OutputPlan(const std::vector<PlannedPath>& paths)
    : paths_(std::make_unique<Paths>()) {
  for (const PlannedPath& planned : paths) {
    PathNode node = PathTree::kNone;
    if (!planned.relative.empty()) {
      node = PathTree::kRoot;
      for (std::size_t start = 0;;) {
        const std::size_t slash = planned.relative.find('/', start);
        node = paths_->tree.Child(
            node, std::string_view(planned.relative).substr(start, slash - start));
        if (slash == std::string::npos) break;
        start = slash + 1;
      }
    }
    paths_->nodes.push_back(node);
    paths_->marks.push_back(
        static_cast<std::uint8_t>((planned.usable ? kUsable : 0) |
                                  (planned.name_changed ? kNameChanged : 0) |
                                  (planned.moved_aside ? kMovedAside : 0) |
                                  (planned.fallback ? kFallback : 0) |
                                  (planned.listed_otherwise ? kListedOtherwise : 0)));
  }
  paths_->tree.DropIndex();
}
OutputPlan::OutputPlan(OutputPlan&&) noexcept = default;
OutputPlan& OutputPlan::operator=(OutputPlan&&) noexcept = default;
OutputPlan::~OutputPlan() = default;

std::size_t OutputPlan::size() const { return paths_ == nullptr ? 0 : paths_->nodes.size(); }

PlannedPath OutputPlan::operator[](std::size_t i) const {
  PlannedPath planned;
  const std::uint8_t marks = paths_->marks[i];
  planned.usable = (marks & kUsable) != 0;
  planned.name_changed = (marks & kNameChanged) != 0;
  planned.moved_aside = (marks & kMovedAside) != 0;
  planned.fallback = (marks & kFallback) != 0;
  planned.listed_otherwise = (marks & kListedOtherwise) != 0;
  if (paths_->nodes[i] != PathTree::kNone) planned.relative = paths_->tree.PathOf(paths_->nodes[i]);
  return planned;
}

void OutputPlan::MarkListedOtherwise(std::size_t i) { paths_->marks[i] |= kListedOtherwise; }

OutputPlan PlanOutputs(const std::vector<std::string_view>& names,
                       const std::vector<std::size_t>& indices, bool windows_rules) {
  PathClaims claims;
  OutputPlan plan;
  plan.paths_ = std::make_unique<OutputPlan::Paths>();
  std::vector<PathNode>& nodes = plan.paths_->nodes;
  std::vector<std::uint8_t>& marks = plan.paths_->marks;
  nodes.assign(names.size(), PathTree::kNone);
  marks.assign(names.size(), 0);
  for (std::size_t i = 0; i < names.size(); ++i) {
    MappedName mapped = MapEntryName(std::string(names[i]), windows_rules);
    if (mapped.climbs) continue;
    std::uint8_t mark = kUsable;
    if (mapped.changed) mark |= kNameChanged;
    if (!mapped.usable || mapped.ends_at_folder) {
      // As the plug-in names an entry the names block leaves unnamed.
      mapped.components.push_back("Entry_" + std::to_string(indices[i]) + ".bin");
      mark |= kFallback;
    }

    PathNode named = PathTree::kRoot;   // the folder as the names give it
    PathNode actual = PathTree::kRoot;  // where it really is
    for (std::size_t c = 0; c + 1 < mapped.components.size(); ++c) {
      named = claims.Child(named, mapped.components[c]);
      const PathNode moved = claims.MovedFolder(named);
      PathNode folder =
          moved != PathTree::kNone ? moved : claims.Child(actual, mapped.components[c]);
      if (moved == PathTree::kNone && claims.IsFile(folder)) {
        folder = FreePathBeside(claims, actual, mapped.components[c]);
        claims.MoveFolder(named, folder);
        mark |= kMovedAside;
      } else if (moved != PathTree::kNone) {
        mark |= kMovedAside;
      }
      claims.ClaimFolder(folder);
      actual = folder;
    }
    PathNode file = claims.Child(actual, mapped.components.back());
    if (claims.IsTaken(file)) {
      file = FreePathBeside(claims, actual, mapped.components.back());
      mark |= kMovedAside;
    }
    claims.ClaimFile(file);
    nodes[i] = file;
    marks[i] = mark;
  }
  plan.paths_->tree = claims.TakeTree();
  plan.paths_->tree.DropIndex();
  return plan;
}

std::vector<PlannedPath> PlanOutputPaths(const std::vector<std::string>& names,
                                         const std::vector<std::size_t>& indices,
                                         bool windows_rules) {
  return PlanOutputPaths(std::vector<std::string_view>(names.begin(), names.end()), indices,
                         windows_rules);
}

std::vector<PlannedPath> PlanOutputPaths(const std::vector<std::string_view>& names,
                                         const std::vector<std::size_t>& indices,
                                         bool windows_rules) {
  const OutputPlan plan = PlanOutputs(names, indices, windows_rules);
  std::vector<PlannedPath> paths;
  paths.reserve(plan.size());
  for (std::size_t i = 0; i < plan.size(); ++i) paths.push_back(plan[i]);
  return paths;
}

}  // namespace host
