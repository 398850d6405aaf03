// A folder dropped on psarc-pack: the archive beside it that takes the place of nothing, and the
// archive it was extracted from, found by the name psarc-host extract gives the folder.

#include "tools/psarc-pack/dropped_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/temp_folder.h"
#include "tests/tools/psarc-pack/pack_fixture.h"

namespace {

namespace fs = std::filesystem;
using testing_support::TempFolder;

struct DropScene {
  const char* what;
  std::vector<std::string> files;    // beside the dropped folder, before the drop
  std::vector<std::string> folders;  // beside it too
  std::string dropped;               // the folder's name
  std::string archive;               // where it is packed, beside it
  std::string like;                  // what it is made like; empty for nothing
};

TEST(DroppedFolderTest, PackedBesideItselfIntoAFreeNameLikeTheArchiveItCameFrom) {
  const DropScene scenes[] = {
      {"a folder alone", {}, {}, "mod", "mod.psarc", ""},
      {"the archive it came from", {"songs.psarc"}, {}, "songs", "songs (2).psarc", "songs.psarc"},
      {"a numbered pack of it too", {"songs.psarc", "songs (2).psarc"}, {}, "songs",
       "songs (3).psarc", "songs.psarc"},
      {"an archive with no extension", {"songs"}, {}, "songs_files", "songs (2)", "songs"},
      {"a folder at the archive's name", {}, {"mod.psarc"}, "mod", "mod (2).psarc", ""},
      {"another archive beside it", {"other.psarc"}, {}, "mod", "mod.psarc", ""},
      {"a folder named like a name's own", {}, {}, "x_files", "x_files.psarc", ""},
  };
  for (const DropScene& scene : scenes) {
    SCOPED_TRACE(scene.what);
    const TempFolder folder;
    const fs::path beside = folder.FsPath();
    pack_fixture::WriteBytes(beside / scene.dropped / "a.txt", {'a'});
    for (const std::string& file : scene.files) pack_fixture::WriteBytes(beside / file, {'p'});
    for (const std::string& made : scene.folders) fs::create_directories(beside / made);
    // As Explorer gives it, and with the separator a typed path may end in.
    for (const std::string& typed : {(beside / scene.dropped).u8string(),
                                     (beside / scene.dropped).u8string() + "/"}) {
      ASSERT_TRUE(archive_builder::NamesAFolder(typed)) << typed;
      const archive_builder::DroppedFolder dropped = archive_builder::PlanDroppedFolder(typed);
      EXPECT_EQ(dropped.archive, (beside / scene.archive).u8string()) << typed;
      EXPECT_EQ(dropped.like, scene.like.empty() ? "" : (beside / scene.like).u8string()) << typed;
    }
  }
}

TEST(DroppedFolderTest, TheLineSaysWhereAndLikeWhat) {
  EXPECT_EQ(archive_builder::DroppedFolderLine({"d/mod.psarc", ""}),
            "packing the folder into \"d/mod.psarc\"");
  EXPECT_EQ(archive_builder::DroppedFolderLine({"d/songs (2).psarc", "d/songs.psarc"}),
            "packing the folder like \"d/songs.psarc\", the archive it was extracted from, into "
            "\"d/songs (2).psarc\" (the original is kept)");
}

}  // namespace
