#include "tools/psarc-pack/pack_inputs.h"

#include <algorithm>
#include <set>

#include "contract/host_interface.h"
#include "tools/common/console/display_text.h"
#include "tools/common/system/name_comparison.h"
#include "tools/psarc-pack/folder_listing.h"

namespace archive_builder {
namespace {

// The longest name a listing record holds.
constexpr std::size_t kMaxListedName = sizeof(ArchiveEntryRecord{}.name) - 1;

bool IsSeparator(char c) { return c == '/' || (c == '\\' && host::BackslashSeparatesFolders()); }

std::string Shown(const std::string& text) { return "\"" + host::EscapeControls(text) + "\""; }

// The components of a typed path, without empty and "." ones.
std::vector<std::string> Components(const std::string& typed) {
  std::vector<std::string> components;
  std::string current;
  for (char c : typed) {
    if (!IsSeparator(c)) {
      current += c;
      continue;
    }
    if (!current.empty() && current != ".") components.push_back(current);
    current.clear();
  }
  if (!current.empty() && current != ".") components.push_back(current);
  return components;
}

std::string Joined(const std::vector<std::string>& components) {
  std::string joined;
  for (const std::string& component : components) {
    if (!joined.empty()) joined += '/';
    joined += component;
  }
  return joined;
}

bool IsAbsolute(const std::string& typed) {
  if (!typed.empty() && IsSeparator(typed[0])) return true;
  // "C:" anchors a path to a drive on Windows.
  return host::BackslashSeparatesFolders() && typed.size() >= 2 && typed[1] == ':';
}

std::string Below(const std::string& prefix, const std::string& name) {
  return prefix.empty() ? name : prefix + "/" + name;
}

// Reads the folders below one argument.
class FolderWalk {
 public:
  FolderWalk(const PackRequest& request, const ArchiveFiles& archive,
             PackInputs* inputs)
      : request_(request), archive_(archive), inputs_(inputs) {}

  bool Walk(const std::string& root, const FileIdentity& identity, const std::string& prefix,
            std::string* problem) {
    if (request_.follow_links) {
      std::string reason;
      resolved_root_ = ResolvedPath(root, &reason);
    }
    FolderListing listing(root, identity, std::max(1u, request_.jobs));
    struct Pending {
      std::size_t folder;  // in the listing
      std::string name;
    };
    // The listings are gone through in the order one thread would list them, so that what is
    // left out and the first folder that cannot be read are told alike however many list.
    std::vector<Pending> pending = {{0, prefix}};
    while (!pending.empty()) {
      const Pending next = std::move(pending.back());
      pending.pop_back();
      FolderListing::Folder& folder = listing.At(next.folder);
      if (!folder.listed) {
        *problem = "cannot read the folder " + Shown(next.name.empty() ? root : next.name) +
                   ": " + folder.reason;
        return false;
      }
      const std::vector<FolderEntry> entries = std::move(folder.entries);
      for (std::size_t k = 0; k < entries.size(); ++k) {
        const FolderEntry& entry = entries[k];
        const std::string name = Below(next.name, entry.name);
        const std::string path = JoinPath(folder.path, entry.name);
        switch (entry.item.kind) {
          case NodeKind::kFolder:
            pending.push_back({folder.below[k], name});
            break;
          case NodeKind::kFile:
            Add(path, name, entry.item);
            break;
          case NodeKind::kLink:
            AddLink(path, name);
            break;
          default:
            inputs_->skipped.push_back(Shown(name) + " (not a regular file)");
            break;
        }
      }
    }
    return true;
  }

  void Add(const std::string& path, const std::string& name, const PathItem& item) {
    if (item.identity == archive_.temporary) return;
    if (archive_.replaces && item.identity == archive_.existing) {
      inputs_->skipped.push_back(Shown(name) + " (the archive being written)");
      return;
    }
    inputs_->files.push_back(FileToPack{path, name, item});
    inputs_->bytes += item.size;
  }

 private:
  // A link is packed as its target only with --follow-links, and only when the target is a
  // regular file inside the folder being packed: anything else could take files from outside.
  void AddLink(const std::string& path, const std::string& name) {
    if (request_.follow_links && !resolved_root_.empty()) {
      std::string reason;
      const std::string target = ResolvedPath(path, &reason);
      if (!target.empty() && LiesBelow(target, resolved_root_)) {
        const PathItem item = InspectPath(target, &reason);
        if (item.kind == NodeKind::kFile) {
          Add(target, name, item);
          return;
        }
      }
    }
    inputs_->links.push_back(name);
  }

  const PackRequest& request_;
  const ArchiveFiles& archive_;
  PackInputs* inputs_;
  std::string resolved_root_;  // the folder being packed, links followed
};

// Adds what one argument names.
bool ReadArgument(const PackRequest& request, const std::string& typed,
                  const ArchiveFiles& archive, PackInputs* inputs,
                  std::string* problem) {
  std::string path;
  std::string prefix;  // the name of what the argument names, where it keeps one
  if (!request.base_folder.empty()) {
    const std::vector<std::string> components = Components(typed);
    if (IsAbsolute(typed) || std::count(components.begin(), components.end(), "..") != 0) {
      *problem = Shown(typed) + ": with -C, each path is inside DIR (no \"..\", not absolute)";
      return false;
    }
    prefix = Joined(components);
    path = prefix.empty() ? SystemPath(request.base_folder)
                          : JoinPath(SystemPath(request.base_folder), prefix);
  } else {
    path = SystemPath(typed);
  }
  std::string reason;
  // The arguments are the user's to choose: a link given there is followed.
  const PathItem item = InspectTarget(path, &reason);
  FolderWalk walk(request, archive, inputs);
  switch (item.kind) {
    case NodeKind::kNone:
      *problem = "cannot read " + Shown(typed) + ": " + reason;
      return false;
    case NodeKind::kFolder: {
      // Read from where a link given as the argument leads, since each folder below is
      // opened without following one.
      const std::string resolved = ResolvedPath(path, &reason);
      return walk.Walk(resolved.empty() ? path : resolved, item.identity, prefix, problem);
    }
    case NodeKind::kFile: {
      if (request.base_folder.empty()) {
        const std::vector<std::string> components = Components(typed);
        prefix = components.empty() ? std::string() : components.back();
      }
      // The file's own name: a link given as the argument is read as its target.
      std::string opened = ResolvedPath(path, &reason);
      walk.Add(opened.empty() ? path : opened, prefix, item);
      return true;
    }
    default:
      inputs->skipped.push_back(Shown(typed) + " (not a regular file)");
      return true;
  }
}

std::string Folded(const std::string& name) {
  std::string folded = name;
  for (char& c : folded) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return folded;
}

}  // namespace

std::string NameProblem(const std::string& name) {
  if (name.find('\n') != std::string::npos) {
    return "holds a line feed, which ends a name in the archive's list of names";
  }
  // Only a native name can hold one: on Windows '\' separates the components it was read from.
  if (name.find('\\') != std::string::npos) {
    return "holds a backslash, which readers take for a folder separator: it cannot be read back "
           "as it was written";
  }
  if (name.size() > kMaxListedName) {
    return "is " + std::to_string(name.size()) + " bytes long; the plug-in lists names of at most " +
           std::to_string(kMaxListedName) + " bytes";
  }
  if (name.empty()) return "is empty";
  return std::string();
}

bool ReadInputs(const PackRequest& request, const ArchiveFiles& archive,
                PackInputs* inputs, std::string* problem) {
  for (const std::string& typed : request.inputs) {
    if (!ReadArgument(request, typed, archive, inputs, problem)) return false;
  }
  std::sort(inputs->files.begin(), inputs->files.end(),
            [](const FileToPack& a, const FileToPack& b) { return a.name < b.name; });
  std::sort(inputs->links.begin(), inputs->links.end());
  std::set<std::string> seen;
  for (const FileToPack& file : inputs->files) {
    const std::string why = NameProblem(file.name);
    if (!why.empty()) {
      *problem = "cannot pack " + Shown(file.name) + ": the name " + why;
      return false;
    }
    // With --ignore-case, readers would take names that differ in letter case alone as one.
    if (!seen.insert(request.ignore_case ? Folded(file.name) : file.name).second) {
      *problem = "cannot pack " + Shown(file.name) + ": two files would have that name" +
                 (request.ignore_case ? " (letter case ignored)" : "");
      return false;
    }
  }
  return true;
}

}  // namespace archive_builder
