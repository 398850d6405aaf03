// The output folder between and around its system calls, which a program of its own replaces at
// link level (tests/support/file_call_seams.h): a second run while the first holds a file
// between making and naming it, a file system that makes no unnamed files or has no
// RENAME_NOREPLACE or no file handles, a temporary name someone else took, a close that fails, a
// stop mid-file.

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/file_call_seams.h"
#include "tests/support/read_back.h"
#include "tests/support/temp_file.h"
#include "tests/support/temp_folder.h"
#include "tests/tools/psarc-host/output/temporaries.h"
#include "tools/archive_builder/archive_builder.h"
#include "tools/psarc-host/output/output_folder.h"

namespace {

namespace fs = std::filesystem;
namespace file_calls = testing_support::file_calls;
using archive_builder::Bytes;
using testing_support::ReadBack;
using testing_support::TempFolder;
using testing_support::Temporaries;
using testing_support::TextOf;

// One run's output folder over `root`, opened.
class OneRun {
 public:
  OneRun(const fs::path& root, const std::atomic<bool>& stop)
      : output_(root.string(), (root / "none.psarc").string(), stop) {
    std::string reason;
    opened_ = output_.Open(&reason);
  }
  bool Opened() const { return opened_; }
  host::WriteAnswer Write(const std::string& relative, const Bytes& bytes) {
    output_.PrepareFolders({relative});
    return output_.Write(relative, bytes.data(), bytes.size());
  }

 private:
  host::OutputFolder output_;
  bool opened_ = false;
};

// Another run is another process: nothing of a thread's own (its buffers) is shared with it.
template <typename Work>
void OnAnotherThread(const Work& work) {
  std::thread other(work);
  other.join();
}

class OutputFolderSeamsTest : public testing::Test {
 protected:
  void TearDown() override { file_calls::Reset(); }
  std::atomic<bool> stop_{false};
};

// Run B starts in the same folder while run A holds a written temporary it has not named yet:
// B must take it for a live run's, not a leftover, and A's file must land whole.
TEST_F(OutputFolderSeamsTest, SecondRunNeverRemovesATemporaryOfARunStillWriting) {
  for (const bool unnamed_files : {true, false}) {
    SCOPED_TRACE(unnamed_files ? "files made without a name" : "named temporaries");
    file_calls::RefuseUnnamedFiles(!unnamed_files);
    TempFolder folder;
    const Bytes a_bytes = archive_builder::PatternBytes(70000, 1);
    const Bytes b_bytes = archive_builder::PatternBytes(50000, 2);
    OneRun a(folder.FsPath(), stop_);
    ASSERT_TRUE(a.Opened());
    host::WriteAnswer b_answer;
    file_calls::BeforeNextNaming([&] {
      OnAnotherThread([&] {
        OneRun b(folder.FsPath(), stop_);
        ASSERT_TRUE(b.Opened());
        b_answer = b.Write("b.txt", b_bytes);
      });
    });
    const host::WriteAnswer a_answer = a.Write("a.txt", a_bytes);
    EXPECT_EQ(a_answer.outcome, host::WriteOutcome::kWritten) << a_answer.reason;
    EXPECT_EQ(b_answer.outcome, host::WriteOutcome::kWritten) << b_answer.reason;
    EXPECT_TRUE(ReadBack(folder.Path(), "a.txt") == a_bytes);
    EXPECT_TRUE(ReadBack(folder.Path(), "b.txt") == b_bytes);
    EXPECT_EQ(Temporaries(folder.FsPath()), std::vector<std::string>());
  }
}

// Both runs write the same name: each lands whole, B's under the name, A's beside it, never one
// run's bytes under the other's name.
TEST_F(OutputFolderSeamsTest, TwoRunsWritingOneNameNeverSwapTheirBytes) {
  file_calls::RefuseUnnamedFiles(true);
  TempFolder folder;
  const Bytes a_bytes = archive_builder::PatternBytes(70000, 1);
  const Bytes b_bytes = archive_builder::PatternBytes(50000, 2);
  OneRun a(folder.FsPath(), stop_);
  ASSERT_TRUE(a.Opened());
  file_calls::BeforeNextNaming([&] {
    OnAnotherThread([&] {
      OneRun b(folder.FsPath(), stop_);
      EXPECT_EQ(b.Write("x.txt", b_bytes).outcome, host::WriteOutcome::kWritten);
    });
  });
  const host::WriteAnswer a_answer = a.Write("x.txt", a_bytes);
  // B's file is from before A's run as A sees it: replaced by A's.
  EXPECT_EQ(a_answer.outcome, host::WriteOutcome::kWritten) << a_answer.reason;
  EXPECT_TRUE(ReadBack(folder.Path(), "x.txt") == a_bytes);
  EXPECT_EQ(Temporaries(folder.FsPath()), std::vector<std::string>());
}

// The number of the file at `path`, 0 when there is none.
ino_t NumberOf(const fs::path& path) {
  struct stat status {};
  return lstat(path.c_str(), &status) == 0 ? status.st_ino : 0;
}

// Run B replaces run A's file, which frees its number, and the disk gives that number to a later
// file of B's. A takes that file for B's and replaces it, never for its own, whether the file
// system gives handles (their generations differ) or none (the name A gave its file no longer
// holds the number); a file A wrote is still its own.
TEST_F(OutputFolderSeamsTest, AnotherRunsFileUnderTheNumberThisRunsReplacedFileFreedIsNotItsOwn) {
  for (const bool handles : {true, false}) {
    SCOPED_TRACE(handles ? "file handles" : "no file handles");
    file_calls::RefuseFileHandles(!handles);
    // A disk, which gives a freed number to the next file made.
    TempFolder folder(testing_support::MakeFolderHere());
    if (testing_support::NeverReusesFileNumbers(folder.Path())) {
      GTEST_SKIP() << "the current folder's file system never reuses a file number";
    }
    const Bytes a_bytes = archive_builder::PatternBytes(3000, 1);
    const Bytes b_bytes = archive_builder::PatternBytes(4000, 2);
    OneRun a(folder.FsPath(), stop_);
    OneRun b(folder.FsPath(), stop_);
    ASSERT_TRUE(a.Opened() && b.Opened());
    ASSERT_EQ(a.Write("x.bin", a_bytes).outcome, host::WriteOutcome::kWritten);
    const ino_t freed = NumberOf(folder.FsPath() / "x.bin");
    const host::WriteAnswer replaced = b.Write("x.bin", b_bytes);
    ASSERT_TRUE(replaced.replaced) << replaced.reason;
    std::string reused;
    for (int i = 0; i < 64 && reused.empty(); ++i) {
      const std::string name = "y" + std::to_string(i) + ".bin";
      ASSERT_EQ(b.Write(name, b_bytes).outcome, host::WriteOutcome::kWritten);
      if (NumberOf(folder.FsPath() / name) == freed) reused = name;
    }
    if (reused.empty()) GTEST_SKIP() << "no file of B's was given the number A's file freed";
    const host::WriteAnswer answer = a.Write(reused, a_bytes);
    EXPECT_EQ(answer.outcome, host::WriteOutcome::kWritten) << answer.reason;
    EXPECT_TRUE(answer.replaced);
    EXPECT_TRUE(ReadBack(folder.Path(), reused) == a_bytes);
    const host::WriteAnswer again = a.Write(reused, b_bytes);
    EXPECT_EQ(again.outcome, host::WriteOutcome::kRenamed) << again.reason;
    EXPECT_TRUE(ReadBack(folder.Path(), reused) == a_bytes);
    EXPECT_EQ(Temporaries(folder.FsPath()), std::vector<std::string>());
  }
}

// Runs B and C each replace the file at A's name in turn until the disk gives the one there the
// number A's file freed: the name A gave its file holds that number again, yet the file is C's
// or B's, which the handle's generation tells.
TEST_F(OutputFolderSeamsTest, NumberReusedUnderTheNameThisRunGaveIsToldApartByTheHandle) {
  TempFolder folder(testing_support::MakeFolderHere());
  alignas(file_handle) unsigned char storage[sizeof(file_handle) + MAX_HANDLE_SZ];
  file_handle* const handle = new (storage) file_handle{};
  handle->handle_bytes = MAX_HANDLE_SZ;
  int mount = 0;
  if (testing_support::NeverReusesFileNumbers(folder.Path()) ||
      name_to_handle_at(AT_FDCWD, folder.Path().c_str(), handle, &mount, 0) != 0) {
    GTEST_SKIP() << "the current folder's file system never reuses a number or gives no handles";
  }
  const Bytes a_bytes = archive_builder::PatternBytes(3000, 1);
  const Bytes other_bytes = archive_builder::PatternBytes(4000, 2);
  // A file that already holds the bytes written is left as it is: each write differs from the
  // one before, so that each replaces it.
  const Bytes third_bytes = archive_builder::PatternBytes(5000, 3);
  OneRun a(folder.FsPath(), stop_);
  OneRun b(folder.FsPath(), stop_);
  OneRun c(folder.FsPath(), stop_);
  ASSERT_TRUE(a.Opened() && b.Opened() && c.Opened());
  ASSERT_EQ(a.Write("x.bin", a_bytes).outcome, host::WriteOutcome::kWritten);
  const ino_t freed = NumberOf(folder.FsPath() / "x.bin");
  ASSERT_TRUE(b.Write("x.bin", other_bytes).replaced);
  bool reused = false;
  for (int i = 0; i < 64 && !reused; ++i) {
    ASSERT_TRUE((i % 2 == 0 ? c : b).Write("x.bin", i % 2 == 0 ? third_bytes : other_bytes).replaced);
    reused = NumberOf(folder.FsPath() / "x.bin") == freed;
  }
  if (!reused) GTEST_SKIP() << "no later file at A's name was given the number A's file freed";
  const host::WriteAnswer answer = a.Write("x.bin", a_bytes);
  EXPECT_EQ(answer.outcome, host::WriteOutcome::kWritten) << answer.reason;
  EXPECT_TRUE(answer.replaced);
  EXPECT_TRUE(ReadBack(folder.Path(), "x.bin") == a_bytes);
  EXPECT_FALSE(fs::exists(folder.FsPath() / "x (2).bin"));
}

// Without RENAME_NOREPLACE a hard link refuses a taken name instead; the temporary goes.
TEST_F(OutputFolderSeamsTest, LinkInPlaceOfARenameThatRefusesATakenNameLeavesNoTemporary) {
  file_calls::RefuseUnnamedFiles(true);
  file_calls::RefuseNoReplaceRenames(true);
  TempFolder folder;
  OneRun run(folder.FsPath(), stop_);
  ASSERT_TRUE(run.Opened());
  const Bytes first = archive_builder::PatternBytes(3000, 1);
  const Bytes second = archive_builder::PatternBytes(4000, 2);
  EXPECT_EQ(run.Write("a.txt", first).outcome, host::WriteOutcome::kWritten);
  const host::WriteAnswer beside = run.Write("a.txt", second);
  EXPECT_EQ(beside.outcome, host::WriteOutcome::kRenamed) << beside.reason;
  EXPECT_EQ(beside.relative, "a (2).txt");
  EXPECT_EQ(ReadBack(folder.Path(), "a.txt"), first);
  EXPECT_EQ(ReadBack(folder.Path(), "a (2).txt"), second);
  EXPECT_EQ(Temporaries(folder.FsPath()), std::vector<std::string>());
}

// Something already stands at the name chosen for a temporary: it is left alone, and the file
// is made under the next name.
TEST_F(OutputFolderSeamsTest, TemporaryNameSomeoneTookIsPassedOverAndKept) {
  file_calls::RefuseUnnamedFiles(true);
  TempFolder folder;
  OneRun run(folder.FsPath(), stop_);
  ASSERT_TRUE(run.Opened());
  const Bytes bytes = archive_builder::PatternBytes(3000, 1);
  file_calls::TakeTheNextExclusiveName("someone's");
  const host::WriteAnswer answer = run.Write("a.txt", bytes);
  EXPECT_EQ(answer.outcome, host::WriteOutcome::kWritten) << answer.reason;
  EXPECT_EQ(ReadBack(folder.Path(), "a.txt"), bytes);
  const std::vector<std::string> left = Temporaries(folder.FsPath());
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(TextOf(ReadBack(folder.Path(), left[0])), "someone's");
}

// A close that fails may have lost bytes: nothing stays under the final name, nor a temporary.
TEST_F(OutputFolderSeamsTest, FailingCloseLeavesNothingUnderTheFinalName) {
  for (const bool unnamed_files : {true, false}) {
    SCOPED_TRACE(unnamed_files ? "files made without a name" : "named temporaries");
    file_calls::RefuseUnnamedFiles(!unnamed_files);
    TempFolder folder;
    OneRun run(folder.FsPath(), stop_);
    ASSERT_TRUE(run.Opened());
    const Bytes bytes = archive_builder::PatternBytes(12345, 1);
    file_calls::FailTheCloseOfAFileSized(bytes.size());
    const host::WriteAnswer answer = run.Write("a.txt", bytes);
    EXPECT_EQ(answer.outcome, host::WriteOutcome::kFailed);
    EXPECT_NE(answer.reason.find("Input/output error"), std::string::npos) << answer.reason;
    EXPECT_FALSE(fs::exists(fs::symlink_status(folder.FsPath() / "a.txt")));
    EXPECT_EQ(Temporaries(folder.FsPath()), std::vector<std::string>());
  }
}

// A stop that comes while a file larger than one piece is written abandons it.
TEST_F(OutputFolderSeamsTest, StopDuringALargeWriteAbandonsTheFileAndItsTemporary) {
  for (const bool unnamed_files : {true, false}) {
    SCOPED_TRACE(unnamed_files ? "files made without a name" : "named temporaries");
    file_calls::RefuseUnnamedFiles(!unnamed_files);
    stop_ = false;
    TempFolder folder;
    OneRun run(folder.FsPath(), stop_);
    ASSERT_TRUE(run.Opened());
    constexpr std::size_t kPiece = std::size_t{16} << 20;
    const Bytes bytes(2 * kPiece + 4096, 'x');
    file_calls::AfterNextWriteOf(kPiece, [&] { stop_ = true; });
    const host::WriteAnswer answer = run.Write("big.bin", bytes);
    EXPECT_EQ(answer.outcome, host::WriteOutcome::kStopped) << answer.reason;
    EXPECT_EQ(file_calls::BytesWrittenAfterTheHook(), 0u) << "written on after the stop";
    EXPECT_FALSE(fs::exists(folder.FsPath() / "big.bin"));
    EXPECT_EQ(Temporaries(folder.FsPath()), std::vector<std::string>());
  }
}

// A run killed between writing a file and naming it leaves nothing where the file system makes
// files without a name.
TEST_F(OutputFolderSeamsTest, RunKilledBeforeNamingAFileLeavesNothingBehind) {
  TempFolder folder;
  const pid_t child = fork();
  if (child == 0) {
    OneRun run(folder.FsPath(), stop_);
    file_calls::BeforeNextNaming([] { raise(SIGKILL); });
    run.Write("a.txt", archive_builder::PatternBytes(70000, 1));
    _exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_TRUE(fs::is_empty(folder.FsPath()));
}

}  // namespace
