// The output folder's answers where only a POSIX system can set the scene: FIFOs, signals, a
// file-size limit standing in for a full disk, a folder the user may not write.

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/tools/psarc-host/commands/extract_fixture.h"
#include "tests/tools/psarc-host/output/temporaries.h"
#include "tools/common/console/exit_status.h"
#include "tools/psarc-host/output/output_folder.h"

namespace {

using archive_builder::Bytes;
using archive_builder::NamedFile;
using testing_support::ReadBack;
using testing_support::TempFolder;
using testing_support::Temporaries;
using testing_support::TextOf;

namespace fs = std::filesystem;

std::size_t CountOf(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

class OutputFolderNativeTest : public testing_support::ExtractFixture {
 protected:
  // Extract in a child process that first calls `prepare`, with the child's standard error in
  // `messages`; returns its exit status.
  template <typename Prepare>
  int ExtractInChild(const std::string& archive, const std::string& folder, unsigned jobs,
                     std::string* messages, Prepare prepare) {
    const std::string errors = testing_support::WriteTempFile({});
    const pid_t child = fork();
    if (child == 0) {
      const int descriptor = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
      dup2(descriptor, STDERR_FILENO);
      prepare();
      _exit(Extract(archive, folder, jobs));
    }
    int status = 0;
    waitpid(child, &status, 0);
    *messages = TextOf(ReadBack(errors));
    fs::remove(errors);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
};

// A FIFO opened for writing waits for a reader forever; it must never be opened.
TEST_F(OutputFolderNativeTest, FifoAtAnEntrysPathIsNeverOpenedAndIsReported) {
  TempFolder out;
  const std::string fifo = out.Path() + "/pipe";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0666), 0);
  const std::vector<NamedFile> files = {{"pipe", archive_builder::PatternBytes(300, 1)},
                                        {"ok.txt", archive_builder::PatternBytes(200, 2)}};
  testing::internal::CaptureStderr();
  const int status = Extract(ArchiveOf(files), out.Path());
  const std::string messages = testing::internal::GetCapturedStderr();
  EXPECT_EQ(status, host::kExitUsageOrIo);
  EXPECT_EQ(fs::status(fifo).type(), fs::file_type::fifo);
  EXPECT_EQ(ReadBack(out.Path(), "ok.txt"), files[1].contents);
  EXPECT_NE(messages.find("FIFO"), std::string::npos) << messages;
}

// SIGINT midway: the run ends with 130 and leaves no temporary; a run with --skip-existing then
// completes every file, none of them partial.
TEST_F(OutputFolderNativeTest, InterruptedRunLeavesNoTemporaryAndResumesWithSkipExisting) {
  std::vector<NamedFile> files;
  for (std::uint32_t i = 0; i < 200; ++i) {
    files.push_back({"d" + std::to_string(i % 3) + "/f" + std::to_string(i) + ".bin",
                     archive_builder::PatternBytes(256 * 1024 + i, i)});
  }
  const std::string archive = ArchiveOf(files, 1);
  TempFolder out;
  // A signal that comes after the run would otherwise end the test program.
  struct sigaction ignore {};
  struct sigaction previous {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGINT, &ignore, &previous);
  std::atomic<bool> done{false};
  std::thread interrupter([&] {
    const fs::path first = fs::path(out.Path()) / "d0" / "f0.bin";
    while (!done && !fs::exists(first)) std::this_thread::yield();
    kill(getpid(), SIGINT);
  });
  const int status = Extract(archive, out.Path(), 1);
  done = true;
  interrupter.join();
  sigaction(SIGINT, &previous, nullptr);
  ASSERT_EQ(status, host::kExitInterrupted);
  EXPECT_TRUE(Temporaries(out.Path()).empty());
  std::size_t landed = 0;
  for (const NamedFile& file : files) {
    const Bytes got = ReadBack(out.Path(), file.name);
    if (got == Bytes{'m', 'i', 's', 's', 'i', 'n', 'g'}) continue;
    EXPECT_EQ(got, file.contents) << file.name << " is partial";
    ++landed;
  }
  EXPECT_LT(landed, files.size());
  ASSERT_EQ(Extract(archive, out.Path(), 0, {}, host::EarlierFiles::kKeep), host::kExitSuccess);
  for (const NamedFile& file : files) EXPECT_EQ(ReadBack(out.Path(), file.name), file.contents);
}

// A file-size limit stands in for a full disk: writes past it fail with EFBIG, as they would
// with ENOSPC. The first such failure stops the run, with one message.
TEST_F(OutputFolderNativeTest, NoRoomStopsTheRunAtTheFirstFailureWithTheSystemsReason) {
  std::vector<NamedFile> files;
  for (std::uint32_t i = 0; i < 60; ++i) {
    files.push_back({"f" + std::to_string(i) + ".bin", archive_builder::PatternBytes(300 * 1024, i)});
  }
  const std::string archive = ArchiveOf(files, 1);
  TempFolder out;
  std::string messages;
  const int status = ExtractInChild(archive, out.Path(), 4, &messages, [] {
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit {};
    limit.rlim_cur = limit.rlim_max = 128 * 1024;
    setrlimit(RLIMIT_FSIZE, &limit);
  });
  EXPECT_EQ(status, host::kExitUsageOrIo) << messages;
  EXPECT_EQ(CountOf(messages, "File too large"), 1u) << messages;
  EXPECT_NE(messages.find("the run stops here"), std::string::npos) << messages;
  // The files under way when the room ran out failed; none was kept or left out.
  EXPECT_NE(messages.find(" 0 skipped, "), std::string::npos) << messages;
  EXPECT_EQ(messages.find(" 0 failed, "), std::string::npos) << messages;
  EXPECT_TRUE(Temporaries(out.Path()).empty());
}

// "The run stops here" holds: the small files queued behind the first that found no room are
// not written, though each would fit below the limit.
TEST_F(OutputFolderNativeTest, NoFileIsWrittenAfterTheFirstNoRoomFailure) {
  std::vector<NamedFile> files = {{"big.bin", archive_builder::PatternBytes(300 * 1024, 1)}};
  for (std::uint32_t i = 0; i < 20; ++i) {
    files.push_back(
        {"small" + std::to_string(i) + ".txt", archive_builder::PatternBytes(1000, i + 2)});
  }
  const std::string archive = ArchiveOf(files, 1);
  TempFolder out;
  std::string messages;
  // One worker and its one writer: the files are written in the archive's order.
  const int status = ExtractInChild(archive, out.Path(), 1, &messages, [] {
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit {};
    limit.rlim_cur = limit.rlim_max = 128 * 1024;
    setrlimit(RLIMIT_FSIZE, &limit);
  });
  EXPECT_EQ(status, host::kExitUsageOrIo) << messages;
  EXPECT_NE(messages.find("\"big.bin\": cannot write \"big.bin\": File too large; the run stops here"),
            std::string::npos)
      << messages;
  std::vector<std::string> written;
  for (const auto& entry : fs::directory_iterator(out.Path())) {
    written.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(written, std::vector<std::string>()) << messages;
}

TEST_F(OutputFolderNativeTest, FolderTheUserMayNotWriteGivesExitOneWithTheReason) {
  const std::vector<NamedFile> files = {{"a.txt", archive_builder::PatternBytes(300, 1)}};
  const std::string archive = ArchiveOf(files);
  TempFolder out;
  ASSERT_EQ(chmod(out.Path().c_str(), 0555), 0);
  std::string messages;
  const int status = ExtractInChild(archive, out.Path(), 1, &messages, [] {
    // The superuser writes anywhere; an ordinary user does not.
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(99);
  });
  chmod(out.Path().c_str(), 0755);
  EXPECT_EQ(status, host::kExitUsageOrIo) << messages;
  EXPECT_NE(messages.find("Permission denied"), std::string::npos) << messages;
  EXPECT_FALSE(fs::exists(fs::path(out.Path()) / "a.txt"));
}

// DIR cannot be made below a folder the user may not write: the reason is mkdir's, not that
// DIR is missing.
TEST_F(OutputFolderNativeTest, DirThatCannotBeMadeGivesTheReasonItCouldNot) {
  const std::vector<NamedFile> files = {{"a.txt", archive_builder::PatternBytes(300, 1)}};
  const std::string archive = ArchiveOf(files);
  TempFolder holder;
  ASSERT_EQ(chmod(holder.Path().c_str(), 0555), 0);
  std::string messages;
  const int status = ExtractInChild(archive, holder.Path() + "/new/out", 1, &messages, [] {
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(99);
  });
  chmod(holder.Path().c_str(), 0755);
  EXPECT_EQ(status, host::kExitUsageOrIo) << messages;
  EXPECT_NE(messages.find("Permission denied"), std::string::npos) << messages;
  EXPECT_EQ(messages.find("No such file"), std::string::npos) << messages;
}

// Another run's temporary, locked as a live run holds it, is never taken for a leftover; one
// whose lock can be taken is.
TEST_F(OutputFolderNativeTest, TemporaryALiveRunHoldsIsKeptAndAnUnheldOneRemoved) {
  TempFolder out;
  const std::string prefix(host::kTemporaryPrefix);
  const std::string held = out.Path() + "/" + prefix + "1-0123456789abcdef-0";
  const std::string left = out.Path() + "/" + prefix + "2-0123456789abcdef-0";
  const int held_file = open(held.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
  ASSERT_GE(held_file, 0);
  ASSERT_EQ(flock(held_file, LOCK_EX), 0);
  std::ofstream(left) << "half";
  const std::vector<NamedFile> files = {{"a.txt", archive_builder::PatternBytes(300, 1)}};
  EXPECT_EQ(Extract(ArchiveOf(files), out.Path()), host::kExitSuccess);
  EXPECT_TRUE(fs::exists(held));
  EXPECT_FALSE(fs::exists(left));
  close(held_file);
}

}  // namespace
