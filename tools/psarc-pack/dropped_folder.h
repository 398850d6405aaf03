#pragma once

#include <string>

// A folder dropped on psarc-pack (given alone, as Explorer passes it): packed into an archive
// beside it that takes the place of nothing, and made like the archive it was extracted from
// when that stands beside it under its name (psarc-host extract writes "songs.psarc" into
// "songs", an archive "songs" into "songs_files").
namespace archive_builder {

struct DroppedFolder {
  std::string archive;  // beside the folder, a name nothing has: "songs.psarc", "songs (2).psarc"
  std::string like;     // the archive it was extracted from; empty when none stands beside it
};

// True when `typed` names a folder (a link to one too), as a drop gives it.
bool NamesAFolder(const std::string& typed);

// Where the folder `typed` is packed, and like what.
DroppedFolder PlanDroppedFolder(const std::string& typed);

// What the run tells before it packs: the archive it writes, and what it is made like.
std::string DroppedFolderLine(const DroppedFolder& dropped);

}  // namespace archive_builder
