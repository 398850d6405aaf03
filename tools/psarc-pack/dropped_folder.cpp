/*
 * Turns the path of a dropped folder into a plan: which archive to write beside it and, if one is
 * found, which existing archive to model it on. PlanDroppedFolder splits the path into parent and
 * name, tries the names the original could have, and passes the chosen one through FreeName. The
 * disk is only looked at and no name is reserved, so a name found free here may be taken by the
 * time the archive is written.
 */
#include "tools/psarc-pack/dropped_folder.h"

#include "tools/common/console/display_text.h"
#include "tools/common/output/output_plan.h"
#include "tools/common/system/name_comparison.h"
#include "tools/psarc-pack/pack_system.h"

namespace archive_builder {
namespace {

bool IsTypedSeparator(char c) { return c == '/' || (c == '\\' && host::BackslashSeparatesFolders()); }

bool Exists(const std::string& typed) {
  std::string reason;
  return InspectPath(SystemPath(typed), &reason).kind != NodeKind::kNone;
}

bool IsFile(const std::string& typed) {
  std::string reason;
  return InspectTarget(SystemPath(typed), &reason).kind == NodeKind::kFile;
}

// `name`, then "name (2)", "name (3)", ... beside: the first that nothing has.
std::string FreeName(const std::string& folder, const std::string& name) {
  if (!Exists(folder + name)) return folder + name;
  for (unsigned number = 2;; ++number) {
    const std::string numbered = folder + host::NumberedName(name, number);
    if (!Exists(numbered)) return numbered;
  }
}

}  // namespace

bool NamesAFolder(const std::string& typed) {
  std::string reason;
  return InspectTarget(SystemPath(typed), &reason).kind == NodeKind::kFolder;
}

DroppedFolder PlanDroppedFolder(const std::string& typed) {
  std::string path = typed;
  while (path.size() > 1 && IsTypedSeparator(path.back())) path.pop_back();
  std::size_t split = path.size();
  while (split > 0 && !IsTypedSeparator(path[split - 1])) --split;
  const std::string beside = path.substr(0, split);  // with its separator, or empty
  const std::string name = path.substr(split);
  // As psarc-host names the folder after the archive: "songs.psarc" gives "songs", an archive
  // without an extension ("songs") gives "songs_files".
  std::string original = name + ".psarc";
  const std::string files_suffix = "_files";
  // The plain name goes first: a folder "songs_files" beside "songs_files.psarc" belongs to that
  // archive, and only without it is the suffix cut to try "songs". The size test keeps a folder
  // called just "_files" from leaving an empty name.
  if (!IsFile(beside + original) && name.size() > files_suffix.size() &&
      name.compare(name.size() - files_suffix.size(), files_suffix.size(), files_suffix) == 0) {
    original = name.substr(0, name.size() - files_suffix.size());
  }
  DroppedFolder dropped;
  if (IsFile(beside + original)) {
    dropped.like = beside + original;
    // The original holds its own name, so FreeName goes on to a numbered one.
    dropped.archive = FreeName(beside, original);
  } else {
    dropped.archive = FreeName(beside, name + ".psarc");
  }
  return dropped;
}

std::string DroppedFolderLine(const DroppedFolder& dropped) {
  const std::string archive = "\"" + host::EscapeControls(dropped.archive) + "\"";
  if (dropped.like.empty()) return "packing the folder into " + archive;
  return "packing the folder like \"" + host::EscapeControls(dropped.like) + "\", the archive it was "
         "extracted from, into " + archive + " (the original is kept)";
}

}  // namespace archive_builder
