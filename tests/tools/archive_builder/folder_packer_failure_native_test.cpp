// A pack that fails partway, natively: a child process packs under a file-size limit, so that its
// writes fail once the archive passes the limit, as on a full disk.
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "tools/archive_builder/archive_builder.h"
#include "tools/archive_builder/folder_packer.h"
#include "tests/support/temp_file.h"

namespace {

namespace fs = std::filesystem;

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Replacing an archive once truncated it first, so a pack that then failed lost the archive
// that was there.
TEST(FolderPackerFailureTest, ForcedPackThatFailsPartwayKeepsTheEarlierArchive) {
  const fs::path root = fs::path(testing_support::WriteTempFile({})).concat(".d");
  fs::create_directories(root / "in");
  {
    const fixture::Bytes large = fixture::PatternBytes(1 << 20, 7);  // stored raw: past the limit
    std::ofstream out(root / "in" / "large.bin", std::ios::binary);
    out.write(reinterpret_cast<const char*>(large.data()), static_cast<std::streamsize>(large.size()));
  }
  const fs::path archive = root / "packed.psarc";
  { std::ofstream(archive, std::ios::binary) << "earlier archive"; }

  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails with EFBIG instead
    const rlimit limit = {256 * 1024, 256 * 1024};
    setrlimit(RLIMIT_FSIZE, &limit);
    fixture::PackRequest request;
    request.archive = archive;
    request.folder = root / "in";
    request.force = true;
    request.storage = fixture::Storage::kRaw;
    _exit(fixture::PackFolder(request).packed ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1) << "the pack should have failed at the size limit";

  EXPECT_EQ(ReadText(archive), "earlier archive");
  for (const auto& item : fs::directory_iterator(root)) {
    EXPECT_TRUE(item.path() == archive || item.path() == root / "in")
        << "left behind: " << item.path();
  }
  std::error_code ignored;
  fs::remove_all(root, ignored);
}

}  // namespace
