// A pack that fails partway, natively: a child process packs under a file-size limit, so that its
// writes fail once the archive passes the limit, as on a full disk.
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "tools/archive_builder/archive_builder.h"
#include "tools/psarc-pack/folder_packer.h"
#include "tests/support/read_back.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ReadBack;
using testing_support::TempFolder;
using testing_support::TextOf;

// Packs `request` in a child process whose files may grow to `limit` bytes; returns whether it
// packed and, through `problem`, what it said.
bool PackUnderSizeLimit(const archive_builder::PackRequest& request, rlim_t limit, std::string* problem) {
  int pipe_ends[2];
  if (pipe(pipe_ends) != 0) {
    ADD_FAILURE() << "no pipe";
    return false;
  }
  const pid_t child = fork();
  if (child == 0) {
    close(pipe_ends[0]);
    signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails with EFBIG instead
    const rlimit size_limit = {limit, limit};
    setrlimit(RLIMIT_FSIZE, &size_limit);
    const archive_builder::PackOutcome outcome = archive_builder::Pack(request);
    const ssize_t ignored = write(pipe_ends[1], outcome.problem.data(), outcome.problem.size());
    (void)ignored;
    _exit(outcome.packed ? 0 : 1);
  }
  close(pipe_ends[1]);
  char text[512];
  for (ssize_t got; (got = read(pipe_ends[0], text, sizeof text)) > 0;) problem->append(text, got);
  close(pipe_ends[0]);
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) {
    ADD_FAILURE() << "the packing child did not finish";
    return false;
  }
  return WEXITSTATUS(status) == 0;
}

// Guards against a replacing pack that truncates the archive first, and so loses it when it
// then fails.
TEST(FolderPackerFailureTest, ForcedPackThatFailsPartwayKeepsTheEarlierArchive) {
  const TempFolder folder;
  const fs::path root = folder.FsPath();
  fs::create_directories(root / "in");
  {
    const archive_builder::Bytes large = archive_builder::PatternBytes(1 << 20, 7);  // stored raw: past the limit
    std::ofstream out(root / "in" / "large.bin", std::ios::binary);
    out.write(reinterpret_cast<const char*>(large.data()), static_cast<std::streamsize>(large.size()));
  }
  const fs::path archive = root / "packed.psarc";
  { std::ofstream(archive, std::ios::binary) << "earlier archive"; }

  archive_builder::PackRequest request;
  request.archive = archive.string();
  request.inputs = {(root / "in").string()};
  request.force = true;
  request.storage = archive_builder::Storage::kRaw;
  std::string problem;
  EXPECT_FALSE(PackUnderSizeLimit(request, 256 * 1024, &problem))
      << "the pack should have failed at the size limit";
  EXPECT_EQ(problem, "cannot write the archive: " + std::string(std::strerror(EFBIG)));

  EXPECT_EQ(TextOf(ReadBack(archive.u8string())), "earlier archive");
  for (const auto& item : fs::directory_iterator(root)) {
    EXPECT_TRUE(item.path() == archive || item.path() == root / "in")
        << "left behind: " << item.path();
  }
}

// An archive small enough to sit whole in the stream's buffer fails only when the head is
// written at its start; guards against losing the reason there ("unknown error").
TEST(FolderPackerFailureTest, FailureWhenTheHeadIsWrittenGivesTheSystemsReason) {
  const TempFolder folder;
  const fs::path root = folder.FsPath();
  fs::create_directories(root / "in");
  { std::ofstream(root / "in" / "small.txt", std::ios::binary) << std::string(100, 'x'); }
  archive_builder::PackRequest request;
  request.archive = (root / "packed.psarc").string();
  request.inputs = {(root / "in").string()};
  request.storage = archive_builder::Storage::kRaw;
  std::string problem;
  EXPECT_FALSE(PackUnderSizeLimit(request, 150, &problem));
  EXPECT_EQ(problem, "cannot write the archive: " + std::string(std::strerror(EFBIG)));
  EXPECT_FALSE(fs::exists(fs::path(request.archive)));
}

}  // namespace
