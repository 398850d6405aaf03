// psarc-pack natively against symbolic links in the folder, at the archive's path and put in a
// file's place, and against a close() that fails. Under Wine the Z: drive shows a link as what
// it leads to, so these cases have no Windows twin.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/support/failing_close.h"
#include "tests/support/read_back.h"
#include "tests/support/temp_folder.h"
#include "tests/tools/psarc-pack/pack_fixture.h"
#include "tools/common/temporary/held_temporary.h"
#include "tools/psarc-pack/archive_output.h"
#include "tools/psarc-pack/folder_packer.h"

namespace {

namespace fs = std::filesystem;
using archive_builder::Bytes;
using pack_fixture::ContentsByName;
using testing_support::ReadBack;
using testing_support::TempFolder;

// in/real.txt, in/sub/deep.txt and links to each kind of target, with a secret outside and one
// in a folder whose name begins as the packed folder's does.
void MakeLinkedTree(const fs::path& root) {
  // The two files inside differ in length and pattern, so the bytes read back tell which one a
  // link led to. "in-other" begins with "in", which catches a check for being inside the folder
  // that compares path text without stopping at a separator.
  pack_fixture::WriteTree(root, {{"in/real.txt", archive_builder::PatternBytes(100, 1)},
                                 {"in/sub/deep.txt", archive_builder::PatternBytes(200, 2)},
                                 {"outside/secret.txt", {'s', 'e', 'c', 'r', 'e', 't'}},
                                 {"in-other/secret.txt", {'s', 'e', 'c', 'r', 'e', 't'}}});
  // A link's relative target is resolved from the folder holding the link, not from the working
  // directory, so "real.txt" here means in/real.txt.
  fs::create_symlink("real.txt", root / "in" / "to_file");
  // The target contains ".." yet ends inside the packed folder, so a rule that turned away any
  // ".." would wrongly drop it.
  fs::create_symlink("sub/../sub/deep.txt", root / "in" / "to_deep");
  fs::create_symlink("../outside/secret.txt", root / "in" / "to_outside");
  fs::create_symlink("../in-other/secret.txt", root / "in" / "to_sibling");
  fs::create_symlink("sub", root / "in" / "to_folder");
  fs::create_symlink("nowhere", root / "in" / "dangling");
  // Resolves in two steps, from in/sub/to_link to in/to_file and then to in/real.txt.
  fs::create_symlink("../to_file", root / "in" / "sub" / "to_link");  // a link to a link
}

TEST(FolderPackerLinksTest, LinksAreLeftOutAndCountedWithoutFollowLinks) {
  const TempFolder folder;
  MakeLinkedTree(folder.FsPath());
  const archive_builder::PackOutcome outcome =
      archive_builder::Pack(pack_fixture::RequestFor(folder.FsPath() / "a.psarc", {folder.FsPath() / "in"}));
  ASSERT_TRUE(outcome.packed) << outcome.problem;
  // All seven links are named relative to the packed folder and in sorted order, whatever they
  // lead to; the two regular files make up the count below.
  EXPECT_EQ(outcome.links, (std::vector<std::string>{"dangling", "sub/to_link", "to_deep", "to_file",
                                                     "to_folder", "to_outside", "to_sibling"}));
  EXPECT_TRUE(outcome.skipped.empty());
  EXPECT_EQ(outcome.files, 2u);
}

TEST(FolderPackerLinksTest, FollowLinksPacksOnlyLinksToRegularFilesInsideTheFolder) {
  const TempFolder folder;
  MakeLinkedTree(folder.FsPath());
  archive_builder::PackRequest request =
      pack_fixture::RequestFor(folder.FsPath() / "a.psarc", {folder.FsPath() / "in"});
  // Now a link is judged by where it finally ends: a regular file inside the folder is packed,
  // anything else stays in the list of links left out.
  request.follow_links = true;
  const archive_builder::PackOutcome outcome = archive_builder::Pack(request);
  ASSERT_TRUE(outcome.packed) << outcome.problem;
  // Three of the seven are gone from this list, to_file, to_deep and sub/to_link, because they
  // were packed. The others lead nowhere, to a folder, or outside.
  EXPECT_EQ(outcome.links,
            (std::vector<std::string>{"dangling", "to_folder", "to_outside", "to_sibling"}));
  const std::map<std::string, Bytes> contents = ContentsByName(ReadBack(folder.Path(), "a.psarc"));
  const Bytes real = archive_builder::PatternBytes(100, 1);
  // A followed link is stored under its own name with the target's bytes, so the contents of
  // real.txt appear three times.
  EXPECT_EQ(contents, (std::map<std::string, Bytes>{{"real.txt", real},
                                                    {"sub/deep.txt", archive_builder::PatternBytes(200, 2)},
                                                    {"sub/to_link", real},
                                                    {"to_deep", archive_builder::PatternBytes(200, 2)},
                                                    {"to_file", real}}));
}

TEST(FolderPackerLinksTest, FileSwappedForALinkAfterItsFolderWasReadIsNotFollowed) {
  const TempFolder folder;
  MakeLinkedTree(folder.FsPath());
  // Packer is driven in its two steps instead of through Pack, so that the test can change the
  // folder between the listing and the reading.
  archive_builder::Packer packer(pack_fixture::RequestFor(folder.FsPath() / "a.psarc", {folder.FsPath() / "in"}));
  ASSERT_TRUE(packer.Prepare()) << packer.Outcome().problem;
  // The swap keeps the name that Prepare has already recorded as a regular file, so the link can
  // be noticed only when Write comes to read it.
  fs::remove(folder.FsPath() / "in" / "real.txt");
  fs::create_symlink("../outside/secret.txt", folder.FsPath() / "in" / "real.txt");
  EXPECT_FALSE(packer.Write());
  EXPECT_EQ(packer.Outcome().problem, "cannot read \"real.txt\": a symbolic link was put in its place");
  EXPECT_FALSE(fs::exists(folder.FsPath() / "a.psarc"));
}

TEST(FolderPackerLinksTest, LinkAtTheArchivesPathIsReplacedOnlyWithForce) {
  const TempFolder folder;
  pack_fixture::WriteTree(folder.FsPath(), {{"in/x.txt", archive_builder::PatternBytes(50, 1)},
                                          {"kept.psarc", {'k', 'e', 'p', 't'}}});
  // The first target does not exist and the second does. An existence check that follows links
  // would take the dangling one for a free name, so both must be refused.
  for (const char* target : {"nowhere.psarc", "kept.psarc"}) {
    const fs::path archive = folder.FsPath() / "a.psarc";
    // Removes the entry at this path, never what a link points to. In the first round there is
    // nothing to remove, which is no error; in the second it clears the archive packed by the
    // first.
    fs::remove(archive);
    fs::create_symlink(target, archive);
    archive_builder::PackRequest request = pack_fixture::RequestFor(archive, {folder.FsPath() / "in"});
    const archive_builder::PackOutcome refused = archive_builder::Pack(request);
    EXPECT_FALSE(refused.packed) << target;
    EXPECT_EQ(refused.problem, "\"" + archive.string() + "\" exists; --force replaces it");
    EXPECT_TRUE(fs::is_symlink(archive)) << target;
    // Writing through the dangling link would have created its target, so the target's absence
    // shows that the refused pack did not open it for writing.
    EXPECT_FALSE(fs::exists(folder.FsPath() / "nowhere.psarc")) << "written through the link";

    request.force = true;
    ASSERT_TRUE(archive_builder::Pack(request).packed) << target;
    EXPECT_FALSE(fs::is_symlink(archive)) << "the link itself is replaced, not its target";
    // Checked in both rounds; in the second, the link pointed at this very file when the forced
    // pack replaced it.
    EXPECT_EQ(ReadBack(folder.Path(), "kept.psarc"), (Bytes{'k', 'e', 'p', 't'}));
  }
}

TEST(FolderPackerLinksTest, ArchiveReachedThroughALinkedFolderInsideThePackedFolderIsLeftOut) {
  const TempFolder folder;
  pack_fixture::WriteTree(folder.FsPath(), {{"in/x.txt", archive_builder::PatternBytes(50, 1)}});
  // alias/self.psarc and in/self.psarc are the same file under different path text, so comparing
  // the strings would not recognise the archive among the inputs.
  fs::create_symlink("in", folder.FsPath() / "alias");
  // The first pack leaves an archive inside the folder, which gives the second one something it
  // must leave out.
  ASSERT_TRUE(archive_builder::Pack(pack_fixture::RequestFor(folder.FsPath() / "in" / "self.psarc",
                                                             {folder.FsPath() / "in"})).packed);
  archive_builder::PackRequest request =
      pack_fixture::RequestFor(folder.FsPath() / "alias" / "self.psarc", {folder.FsPath() / "in"});
  // Needed because self.psarc already exists from the first pack and would otherwise be refused.
  request.force = true;
  const archive_builder::PackOutcome again = archive_builder::Pack(request);
  ASSERT_TRUE(again.packed) << again.problem;
  // Just x.txt is packed; the earlier archive is reported as skipped and not counted.
  EXPECT_EQ(again.files, 1u);
  EXPECT_EQ(again.skipped, std::vector<std::string>{"\"self.psarc\" (the archive being written)"});
}

// A close that fails may have lost bytes on their way (NFS, a full quota).
TEST(FolderPackerLinksTest, FailedCloseLeavesNothingUnderTheArchivesName) {
  const TempFolder folder;
  pack_fixture::WriteTree(folder.FsPath(), {{"in/x.txt", archive_builder::PatternBytes(50, 1)}});
  const fs::path archive = folder.FsPath() / "a.psarc";
  // Matches the temporary by the start of its name, so the failure falls on the file being written
  // and not on closing the input.
  testing_support::FailClosesOfFilesNamed("a.psarc.partial-");
  const archive_builder::PackOutcome outcome =
      archive_builder::Pack(pack_fixture::RequestFor(archive, {folder.FsPath() / "in"}));
  // The setting outlives the call, so it is cleared before the checks and before any later test
  // closes a file of such a name.
  testing_support::FailClosesOfFilesNamed("");
  EXPECT_FALSE(outcome.packed);
  EXPECT_EQ(outcome.problem, "cannot write the archive: " + std::string(std::strerror(EIO)));
  EXPECT_FALSE(fs::exists(archive));
  // Looks at the whole tree, so a temporary left behind would show up as an extra name.
  EXPECT_EQ(pack_fixture::FilesBelow(folder.FsPath()), std::vector<std::string>{"in/x.txt"});
}

// Another pack sweeping leftovers just as this one's temporary is closed, before it has the
// archive's name, must find it still held.
TEST(FolderPackerLinksTest, TemporaryIsHeldUntilItHasTheArchivesName) {
  const TempFolder folder;
  pack_fixture::WriteTree(folder.FsPath(), {{"in/x.txt", archive_builder::PatternBytes(50, 1)}});
  const fs::path archive = folder.FsPath() / "a.psarc";
  bool swept = false;
  // The callback runs inside the pack, right after the temporary's close and before the rename,
  // which is the moment when a hold tied to the written descriptor would already be gone.
  testing_support::AfterNextCloseOfFileNamed(
      "a.psarc.partial-", [&](const std::string& path) {
        host::SystemCode error = 0;
        // Sweeps the same folder for the temporary form belonging to this archive's name, as a
        // second pack to the same path would.
        host::OutputDirectory::OpenExisting(folder.Path(), &error)
            ->RemoveLeftovers(archive_builder::TemporaryFormOf("a.psarc"));
        // Records whether the file just closed has disappeared, since the pack's own result might
        // not say why it failed.
        swept = !fs::exists(fs::u8path(path));
      });
  const archive_builder::PackOutcome outcome =
      archive_builder::Pack(pack_fixture::RequestFor(archive, {folder.FsPath() / "in"}));
  // The callback refers to locals of this test, so it is cleared while they still exist.
  testing_support::AfterNextCloseOfFileNamed("", nullptr);
  EXPECT_FALSE(swept);
  ASSERT_TRUE(outcome.packed) << outcome.problem;
  EXPECT_EQ(pack_fixture::FilesBelow(folder.FsPath()), (std::vector<std::string>{"a.psarc", "in/x.txt"}));
}

// A file put at ARCHIVE while the pack ran is kept without --force, and the pack says so.
TEST(FolderPackerLinksTest, ArchiveThatAppearsWhileThePackRunsIsKeptWithoutForce) {
  const TempFolder folder;
  pack_fixture::WriteTree(folder.FsPath(), {{"in/x.txt", archive_builder::PatternBytes(50, 1)}});
  const fs::path archive = folder.FsPath() / "a.psarc";
  // The file appears after the temporary is complete, too late for a check made at the start to
  // see it. The final step of giving the archive its name must itself refuse to replace.
  testing_support::AfterNextCloseOfFileNamed("a.psarc.partial-", [&](const std::string&) {
    pack_fixture::WriteTree(folder.FsPath(), {{"a.psarc", {'e', 'a', 'r', 'l', 'i', 'e', 'r'}}});
  });
  const archive_builder::PackOutcome outcome =
      archive_builder::Pack(pack_fixture::RequestFor(archive, {folder.FsPath() / "in"}));
  testing_support::AfterNextCloseOfFileNamed("", nullptr);
  EXPECT_FALSE(outcome.packed);
  // The message is the same as for an archive that was there from the beginning.
  EXPECT_EQ(outcome.problem, "\"" + archive.string() + "\" exists; --force replaces it");
  EXPECT_EQ(ReadBack(archive.u8string()), (Bytes{'e', 'a', 'r', 'l', 'i', 'e', 'r'}));
  // The refused pack must also remove its own finished temporary, leaving just the newcomer and
  // the input.
  EXPECT_EQ(pack_fixture::FilesBelow(folder.FsPath()), (std::vector<std::string>{"a.psarc", "in/x.txt"}));
}

// The folders are listed on several threads; what is packed, which links are left out and, in
// its order, what else is left out must not depend on how many list them.
TEST(FolderPackerLinksTest, InputsOfManyFoldersAreTheSameForAnyNumberOfListingThreads) {
  const TempFolder folder;
  const fs::path in = folder.FsPath() / "in";
  MakeLinkedTree(folder.FsPath());
  // Spreads 30 folders under five parents, so there is listing work to share out at two levels: i
  // = 7 gives in/f2/7. The size 10 + i differs for each file, so entries that were mixed up
  // between folders would show.
  for (int i = 0; i < 30; ++i) {
    const fs::path below = in / ("f" + std::to_string(i % 5)) / std::to_string(i);
    pack_fixture::WriteBytes(below / "x.txt", archive_builder::PatternBytes(10 + i, i));
    // A named pipe is neither a regular file nor a link, so each folder adds one entry to the
    // skipped list.
    ASSERT_EQ(mkfifo((below / "pipe").c_str(), 0600), 0) << std::strerror(errno);
    fs::create_symlink("x.txt", below / "to_x");
  }
  // What one run found, kept as plain strings so that runs compare with ==, order included.
  struct Seen {
    std::vector<std::string> files;  // name, path and size of each
    std::vector<std::string> links;
    std::vector<std::string> skipped;
  };
  std::vector<Seen> seen;
  // One thread gives the reference order, three share the folders unevenly, and sixteen exceed the
  // five parents.
  for (const unsigned jobs : {1u, 3u, 16u}) {
    archive_builder::PackRequest request = pack_fixture::RequestFor(folder.FsPath() / "a.psarc", {in});
    request.jobs = jobs;
    request.follow_links = true;
    archive_builder::Packer packer(request);
    // Prepare lists the inputs without writing the archive, so the rounds can share one archive
    // path without force.
    ASSERT_TRUE(packer.Prepare()) << packer.Outcome().problem;
    Seen now;
    for (const archive_builder::FileToPack& file : packer.Inputs().files) {
      now.files.push_back(file.name + " " + file.path + " " + std::to_string(file.item.size));
    }
    now.links = packer.Inputs().links;
    now.skipped = packer.Inputs().skipped;
    seen.push_back(now);
  }
  // Stops here if the reference run itself is wrong, since later runs could agree with it and
  // still prove nothing.
  ASSERT_EQ(seen[0].skipped.size(), 30u);
  // The files, the links to them, and the linked tree's two files and three links inside.
  EXPECT_EQ(seen[0].files.size(), 30u + 30u + 5u);
  // The four are dangling, to_folder, to_outside and to_sibling; the 30 to_x links were followed
  // and counted as files.
  EXPECT_EQ(seen[0].links.size(), 4u);
  // Starts at 1 because entry 0 is the single-threaded run the others are compared with.
  for (std::size_t k = 1; k < seen.size(); ++k) {
    EXPECT_EQ(seen[k].files, seen[0].files) << k;
    EXPECT_EQ(seen[k].links, seen[0].links) << k;
    EXPECT_EQ(seen[k].skipped, seen[0].skipped) << k;
  }
}

}  // namespace
