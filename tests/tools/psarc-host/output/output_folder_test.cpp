// The rules of writing into DIR: first the output folder itself, through its own calls, in a
// table of hostile cases (links, FIFOs, taken names, folders where files go, the archive,
// leftovers, stops), then through extract over the real module where the whole run matters.

#include "tools/psarc-host/output/output_folder.h"

#if !defined(_WIN32)
#include <sys/stat.h>
#endif

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/make_link.h"
#include "tests/tools/psarc-host/commands/extract_fixture.h"
#include "tests/tools/psarc-host/output/temporaries.h"
#include "tools/common/console/exit_status.h"

namespace {

using archive_builder::Bytes;
using archive_builder::NamedFile;
using testing_support::ContentsOfFolder;
using testing_support::ReadBack;
using testing_support::TempFolder;
using testing_support::Temporaries;
using testing_support::TextOf;

namespace fs = std::filesystem;
using testing_support::MakeLink;

void WriteText(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// What the output folder leaves of this host's temporaries anywhere under `root`.
std::vector<std::string> TemporariesLeft(const fs::path& root) {
  std::vector<std::string> found;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    const std::string name = entry.path().filename().u8string();
    if (host::IsTemporaryName(name)) found.push_back(name);
  }
  return found;
}

// One hostile scene for the output folder's own calls: what stands in DIR before it is opened,
// what this run writes first, the file written, and what must come of it.
struct Scene {
  const char* what;
  std::function<bool(const fs::path& root, const fs::path& outside)> arrange;
  std::string relative;
  host::WriteOutcome outcome;
  std::string landed;  // where the bytes are then; empty for nowhere
  std::vector<std::string> written_before = {};
  host::EarlierFileChoice earlier = host::EarlierFileChoice::kReplace;  // for a file from before
  bool stopped = false;
  std::function<void(const fs::path& root, const fs::path& outside)> holds = {};
  int asked = 0;  // what becomes of a file from before that differs: asked once
  // Run half-way through the write, once the run has looked for a file from before: what
  // another run puts in DIR meanwhile. False when this system cannot set it up.
  std::function<bool(const fs::path& root, const fs::path& outside)> meanwhile = {};
};

// Scenes are named by what they set up.
void PrintTo(const Scene& scene, std::ostream* out) { *out << scene.what; }

// A file's bytes in two pieces, with `between` run after the first.
class ContentsWithAStepBetween final : public host::FileContents {
 public:
  ContentsWithAStepBetween(const Bytes& bytes, std::function<void()> between)
      : bytes_(bytes), between_(std::move(between)) {}
  bool Next(const std::uint8_t** bytes, std::size_t* length) override {
    const std::size_t half = bytes_.size() / 2;
    if (step_ == 1) between_();
    *bytes = bytes_.data() + (step_ == 0 ? 0 : half);
    *length = step_ == 0 ? half : step_ == 1 ? bytes_.size() - half : 0;
    ++step_;
    return true;
  }

 private:
  const Bytes& bytes_;
  std::function<void()> between_;
  int step_ = 0;
};

// Writes the entry's bytes, or `other`, at `relative` under `root` as another run would, with
// a second name for the file outside, so that a scene can tell whether it is still that file.
bool PutMeanwhile(const fs::path& root, const fs::path& outside, const std::string& relative,
                  const std::string& other = {}) {
  const Bytes same = archive_builder::PatternBytes(3000, 7);
  WriteText(root / fs::u8path(relative),
            other.empty() ? std::string(same.begin(), same.end()) : other);
  std::error_code no_link;
  fs::create_hard_link(root / fs::u8path(relative), outside / "meanwhile", no_link);
  return !no_link;
}

// The file put at `relative` meanwhile is still there, as it was.
void StillTheFilePutMeanwhile(const fs::path& root, const fs::path& outside,
                              const std::string& relative) {
  EXPECT_TRUE(fs::equivalent(root / fs::u8path(relative), outside / "meanwhile"));
}

const char kArchiveName[] = "self.psarc";
constexpr host::EarlierFileChoice kReplace = host::EarlierFileChoice::kReplace;
constexpr host::EarlierFileChoice kKeep = host::EarlierFileChoice::kKeep;
constexpr host::EarlierFileChoice kBeside = host::EarlierFileChoice::kBeside;

// Chooses the same for every file from before, and counts how often it was asked.
class FixedChoice final : public host::EarlierFileChooser {
 public:
  explicit FixedChoice(host::EarlierFileChoice choice) : choice_(choice) {}
  host::EarlierFileChoice Choose(const std::string&) override {
    ++asked;
    return choice_;
  }
  int asked = 0;

 private:
  const host::EarlierFileChoice choice_;
};

const std::vector<Scene>& Scenes() {
  static const std::vector<Scene> scenes = {
      {"a free name", nullptr, "a.txt", host::WriteOutcome::kWritten, "a.txt"},
      {"a link to a file outside",
       [](const fs::path& root, const fs::path& outside) {
         WriteText(outside / "victim.txt", "secret");
         return MakeLink(outside / "victim.txt", root / "v.txt", false);
       },
       "v.txt", host::WriteOutcome::kWritten, "v.txt", {}, kReplace, false,
       [](const fs::path& root, const fs::path& outside) {
         EXPECT_EQ(TextOf(ReadBack(outside.u8string(), "victim.txt")), "secret");
         EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(root / "v.txt")));
       }},
      {"a dangling link",
       [](const fs::path& root, const fs::path& outside) {
         return MakeLink(outside / "none.txt", root / "v.txt", false);
       },
       "v.txt", host::WriteOutcome::kWritten, "v.txt", {}, kReplace, false,
       [](const fs::path&, const fs::path& outside) {
         EXPECT_FALSE(fs::exists(outside / "none.txt"));
       }},
#if !defined(_WIN32)
      {"a FIFO",
       [](const fs::path& root, const fs::path&) {
         return mkfifo((root / "pipe").c_str(), 0666) == 0;
       },
       "pipe", host::WriteOutcome::kRefused, "", {}, kReplace, false,
       [](const fs::path& root, const fs::path&) {
         EXPECT_EQ(fs::symlink_status(root / "pipe").type(), fs::file_type::fifo);
       }},
#endif
      {"a folder where the file goes",
       [](const fs::path& root, const fs::path&) {
         return fs::create_directories(root / "x.txt" / "inside");
       },
       "x.txt", host::WriteOutcome::kRefused, "", {}, kReplace, false,
       [](const fs::path& root, const fs::path&) {
         EXPECT_TRUE(fs::is_directory(root / "x.txt" / "inside"));
       }},
      {"a file where its folder goes",
       [](const fs::path& root, const fs::path&) {
         WriteText(root / "d", "a file");
         return true;
       },
       "d/a.txt", host::WriteOutcome::kRefused, "", {}, kReplace, false,
       [](const fs::path& root, const fs::path&) { EXPECT_EQ(TextOf(ReadBack(root.u8string(), "d")), "a file"); }},
      {"a linked folder",
       [](const fs::path& root, const fs::path& outside) {
         return MakeLink(outside, root / "sub", true);
       },
       "sub/a.txt", host::WriteOutcome::kRefused, "", {}, kReplace, false,
       [](const fs::path&, const fs::path& outside) { EXPECT_TRUE(fs::is_empty(outside)); }},
      {"the archive", nullptr, kArchiveName, host::WriteOutcome::kRefused, "", {}, kReplace, false,
       [](const fs::path& root, const fs::path&) {
         EXPECT_EQ(TextOf(ReadBack(root.u8string(), kArchiveName)), "the archive");
       }},
      {"a file from before",
       [](const fs::path& root, const fs::path&) {
         WriteText(root / "old.txt", "old");
         return true;
       },
       "old.txt", host::WriteOutcome::kWritten, "old.txt", {}, kReplace, false, {}, 1},
      {"a file from before with the entry's bytes",
       [](const fs::path& root, const fs::path&) {
         const Bytes same = archive_builder::PatternBytes(3000, 7);
         WriteText(root / "old.txt", std::string(same.begin(), same.end()));
         return true;
       },
       "old.txt", host::WriteOutcome::kUnchanged, "old.txt"},
      {"a file from before with the entry's bytes and one more",
       [](const fs::path& root, const fs::path&) {
         const Bytes same = archive_builder::PatternBytes(3000, 7);
         WriteText(root / "old.txt", std::string(same.begin(), same.end()) + "x");
         return true;
       },
       "old.txt", host::WriteOutcome::kSkipped, "", {}, kKeep, false,
       [](const fs::path& root, const fs::path&) {
         EXPECT_EQ(fs::file_size(root / "old.txt"), 3001u);
       },
       1},
      {"a file from before with the entry's first bytes",
       [](const fs::path& root, const fs::path&) {
         const Bytes same = archive_builder::PatternBytes(3000, 7);
         WriteText(root / "old.txt", std::string(same.begin(), same.end() - 1));
         return true;
       },
       "old.txt", host::WriteOutcome::kWritten, "old.txt", {}, kReplace, false, {}, 1},
      {"a file from before, the entry beside it",
       [](const fs::path& root, const fs::path&) {
         WriteText(root / "old.txt", "old");
         return true;
       },
       "old.txt", host::WriteOutcome::kRenamed, "old (2).txt", {}, kBeside, false,
       [](const fs::path& root, const fs::path&) { EXPECT_EQ(TextOf(ReadBack(root.u8string(), "old.txt")), "old"); },
       1},
      {"a file from before, kept",
       [](const fs::path& root, const fs::path&) {
         WriteText(root / "old.txt", "old");
         return true;
       },
       "old.txt", host::WriteOutcome::kSkipped, "", {}, kKeep, false,
       [](const fs::path& root, const fs::path&) { EXPECT_EQ(TextOf(ReadBack(root.u8string(), "old.txt")), "old"); },
       1},
      {"a file of this run", nullptr, "a.txt", host::WriteOutcome::kRenamed, "a (2).txt", {"a.txt"}},
      {"a numbered name held by a file from before",
       [](const fs::path& root, const fs::path&) {
         WriteText(root / "a (2).txt", "old");
         return true;
       },
       "a.txt", host::WriteOutcome::kRenamed, "a (3).txt", {"a.txt"}, kReplace, false,
       [](const fs::path& root, const fs::path&) {
         EXPECT_EQ(TextOf(ReadBack(root.u8string(), "a (2).txt")), "old");
       }},
      {"a file of this run in a subfolder", nullptr, "d/e/a.txt", host::WriteOutcome::kRenamed,
       "d/e/a (2).txt", {"d/e/a.txt"}},
      {"a folder of this run", nullptr, "d", host::WriteOutcome::kRenamed, "d (2)", {"d/a.txt"}},
      {"a name of a temporary's form", nullptr, ".psarc-host-partial-1-0123456789abcdef-2",
       host::WriteOutcome::kRenamed, "_psarc-host-partial-1-0123456789abcdef-2"},
      {"leftovers of a run that was killed",
       [](const fs::path& root, const fs::path&) {
         fs::create_directories(root / "d");
         WriteText(root / ".psarc-host-partial-9-0123456789abcdef-0", "half");
         WriteText(root / "d" / ".psarc-host-partial-9-0123456789abcdef-1", "half");
         return true;
       },
       "d/a.txt", host::WriteOutcome::kWritten, "d/a.txt"},
      {"a user's files that begin like temporaries",
       [](const fs::path& root, const fs::path&) {
         WriteText(root / ".psarc-host-partial-notes.txt", "the user's");
         WriteText(root / ".PSARC-HOST-PARTIAL-notes.txt", "the user's");
         return true;
       },
       "a.txt", host::WriteOutcome::kWritten, "a.txt", {}, kReplace, false,
       [](const fs::path& root, const fs::path&) {
         EXPECT_EQ(TextOf(ReadBack(root.u8string(), ".psarc-host-partial-notes.txt")),
                   "the user's");
         EXPECT_EQ(TextOf(ReadBack(root.u8string(), ".PSARC-HOST-PARTIAL-notes.txt")),
                   "the user's");
       }},
      {"a stop", nullptr, "a.txt", host::WriteOutcome::kStopped, "", {}, kReplace, true,
       [](const fs::path& root, const fs::path&) { EXPECT_FALSE(fs::exists(root / "a.txt")); }},
      // Another run of the same archive into a folder this run made, or after this run looked:
      // its file, found only when this one is named, must not be taken for one that differs.
      {"the entry's bytes put meanwhile in a folder this run made are not kept as different",
       nullptr, "d/late.txt", host::WriteOutcome::kUnchanged, "d/late.txt", {}, kKeep, false,
       [](const fs::path& root, const fs::path& outside) {
         StillTheFilePutMeanwhile(root, outside, "d/late.txt");
       },
       0,
       [](const fs::path& root, const fs::path& outside) {
         return PutMeanwhile(root, outside, "d/late.txt");
       }},
      {"the entry's bytes put meanwhile in a folder this run made are not replaced",
       nullptr, "d/late.txt", host::WriteOutcome::kUnchanged, "d/late.txt", {}, kReplace, false,
       [](const fs::path& root, const fs::path& outside) {
         StillTheFilePutMeanwhile(root, outside, "d/late.txt");
       },
       0,
       [](const fs::path& root, const fs::path& outside) {
         return PutMeanwhile(root, outside, "d/late.txt");
       }},
      {"the entry's bytes put meanwhile after the look in DIR are not written beside them",
       nullptr, "late.txt", host::WriteOutcome::kUnchanged, "late.txt", {}, kBeside, false,
       [](const fs::path& root, const fs::path& outside) {
         StillTheFilePutMeanwhile(root, outside, "late.txt");
       },
       0,
       [](const fs::path& root, const fs::path& outside) {
         return PutMeanwhile(root, outside, "late.txt");
       }},
      {"other bytes put meanwhile in a folder this run made, kept",
       nullptr, "d/late.txt", host::WriteOutcome::kSkipped, "", {}, kKeep, false,
       [](const fs::path& root, const fs::path& outside) {
         StillTheFilePutMeanwhile(root, outside, "d/late.txt");
         EXPECT_EQ(TextOf(ReadBack(root.u8string(), "d/late.txt")), "other");
       },
       1,
       [](const fs::path& root, const fs::path& outside) {
         return PutMeanwhile(root, outside, "d/late.txt", "other");
       }},
      {"the entry's bytes and one more put meanwhile in a folder this run made, replaced",
       nullptr, "d/late.txt", host::WriteOutcome::kWritten, "d/late.txt", {}, kReplace, false,
       [](const fs::path&, const fs::path& outside) {
         EXPECT_EQ(fs::file_size(outside / "meanwhile"), 3001u);
       },
       1,
       [](const fs::path& root, const fs::path& outside) {
         const Bytes same = archive_builder::PatternBytes(3000, 7);
         return PutMeanwhile(root, outside, "d/late.txt",
                             std::string(same.begin(), same.end()) + "x");
       }},
  };
  return scenes;
}

class OutputFolderSceneTest : public testing::TestWithParam<Scene> {};

TEST_P(OutputFolderSceneTest, WriteAnswersAsTheSceneDemands) {
  const Scene& scene = GetParam();
  TempFolder out;
  TempFolder outside;
  const fs::path root = out.FsPath();
  WriteText(root / kArchiveName, "the archive");
  if (scene.arrange && !scene.arrange(root, outside.FsPath())) {
    GTEST_SKIP() << "this system cannot set up " << scene.what;
  }
  const Bytes bytes = archive_builder::PatternBytes(3000, 7);
  {
    std::atomic<bool> stop{false};
    host::OutputFolder output(out.Path(), (root / kArchiveName).u8string(), stop);
    std::string reason;
    ASSERT_TRUE(output.Open(&reason)) << reason;
    std::vector<std::string> paths = scene.written_before;
    paths.push_back(scene.relative);
    output.PrepareFolders(paths);
    for (const std::string& earlier : scene.written_before) {
      const Bytes other = archive_builder::PatternBytes(100, 1);
      ASSERT_EQ(output.Write(earlier, other.data(), other.size()).outcome,
                host::WriteOutcome::kWritten);
    }
    stop = scene.stopped;
    FixedChoice chooser(scene.earlier);
    bool set_up = true;
    ContentsWithAStepBetween contents(bytes, [&] {
      if (scene.meanwhile) set_up = scene.meanwhile(root, outside.FsPath());
    });
    const host::WriteAnswer answer = output.Write(scene.relative, contents, &chooser);
    if (!set_up) GTEST_SKIP() << "this system cannot set up " << scene.what;
    EXPECT_EQ(chooser.asked, scene.asked);
    EXPECT_EQ(answer.outcome, scene.outcome) << answer.reason;
    if (scene.outcome == host::WriteOutcome::kRenamed) {
      EXPECT_EQ(answer.relative, scene.landed);
    }
    if (scene.outcome == host::WriteOutcome::kRefused) {
      EXPECT_FALSE(answer.reason.empty());
    }
  }
  if (!scene.landed.empty()) {
    EXPECT_EQ(ReadBack(out.Path(), scene.landed), bytes);
  }
  EXPECT_EQ(TemporariesLeft(root), std::vector<std::string>());
  if (scene.holds) scene.holds(root, outside.FsPath());
}

INSTANTIATE_TEST_SUITE_P(Scenes, OutputFolderSceneTest, testing::ValuesIn(Scenes()),
                         [](const testing::TestParamInfo<Scene>& info) {
                           std::string name;
                           for (const char* c = info.param.what; *c != '\0'; ++c) {
                             if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
                           }
                           return name;
                         });

// A file's bytes in two pieces, with another run of its own started into the same DIR between
// them: the first run is then held between making its file and naming it.
class ContentsWithARunBetween final : public host::FileContents {
 public:
  ContentsWithARunBetween(const Bytes& first, const Bytes& second, std::function<void()> run)
      : first_(first), second_(second), run_(std::move(run)) {}
  bool Next(const std::uint8_t** bytes, std::size_t* length) override {
    const Bytes* piece = step_ == 0 ? &first_ : step_ == 1 ? &second_ : nullptr;
    if (step_ == 1) {
      // Another run is another process: nothing of this thread's own is shared with it.
      std::thread other(run_);
      other.join();
    }
    ++step_;
    *bytes = piece == nullptr ? nullptr : piece->data();
    *length = piece == nullptr ? 0 : piece->size();
    return true;
  }

 private:
  const Bytes& first_;
  const Bytes& second_;
  std::function<void()> run_;
  int step_ = 0;
};

// Run B starts in DIR while run A holds a file half written: B takes nothing of A's for a
// leftover, and both land whole, B's first.
TEST(OutputFolderRunsTest, SecondRunNeverTakesAFileOfARunStillWriting) {
  TempFolder out;
  const std::atomic<bool> stop{false};
  const std::string archive = (out.FsPath() / "none.psarc").u8string();
  const Bytes first = archive_builder::PatternBytes(40000, 1);
  const Bytes second = archive_builder::PatternBytes(30000, 2);
  const Bytes b_bytes = archive_builder::PatternBytes(20000, 3);
  host::OutputFolder a(out.Path(), archive, stop);
  std::string reason;
  ASSERT_TRUE(a.Open(&reason)) << reason;
  a.PrepareFolders({"d/a.txt"});
  host::WriteAnswer b_answer;
  ContentsWithARunBetween contents(first, second, [&] {
    host::OutputFolder b(out.Path(), archive, stop);
    std::string b_reason;
    ASSERT_TRUE(b.Open(&b_reason)) << b_reason;
    b.PrepareFolders({"d/b.txt"});
    b_answer = b.Write("d/b.txt", b_bytes.data(), b_bytes.size());
  });
  const host::WriteAnswer a_answer = a.Write("d/a.txt", contents);
  EXPECT_EQ(b_answer.outcome, host::WriteOutcome::kWritten) << b_answer.reason;
  EXPECT_EQ(a_answer.outcome, host::WriteOutcome::kWritten) << a_answer.reason;
  Bytes whole = first;
  whole.insert(whole.end(), second.begin(), second.end());
  EXPECT_TRUE(ReadBack(out.Path(), "d/a.txt") == whole);
  EXPECT_TRUE(ReadBack(out.Path(), "d/b.txt") == b_bytes);
}

// Two runs of one archive into one new DIR, each naming some files before the other: each finds
// the other's files at its names, with its own bytes, and leaves them as they are, whether it
// looked for them (a folder it found) or not (the folders it made), and is asked about none.
TEST(OutputFolderRunsTest, TwoRunsIntoANewFolderNeverKeepEachOthersEqualFilesAsDifferent) {
  TempFolder out;
  const std::string dir = (out.FsPath() / "new").u8string();
  const std::string archive = (out.FsPath() / "none.psarc").u8string();
  const std::atomic<bool> stop{false};
  const std::vector<std::string> paths = {"d/a.bin", "d/b.bin"};
  const Bytes a_bytes = archive_builder::PatternBytes(90000, 1);
  const Bytes b_bytes = archive_builder::PatternBytes(5000, 2);
  {
    host::OutputFolder first(dir, archive, stop);
    host::OutputFolder second(dir, archive, stop);
    std::string reason;
    ASSERT_TRUE(first.Open(&reason)) << reason;
    first.PrepareFolders(paths);
    ASSERT_TRUE(second.Open(&reason)) << reason;
    second.PrepareFolders(paths);
    FixedChoice first_chooser(kKeep);
    FixedChoice second_chooser(kKeep);
    EXPECT_EQ(first.Write("d/a.bin", a_bytes.data(), a_bytes.size(), &first_chooser).outcome,
              host::WriteOutcome::kWritten);
    EXPECT_EQ(second.Write("d/b.bin", b_bytes.data(), b_bytes.size(), &second_chooser).outcome,
              host::WriteOutcome::kWritten);
    const host::WriteAnswer looked = second.Write("d/a.bin", a_bytes.data(), a_bytes.size(),
                                                  &second_chooser);
    EXPECT_EQ(looked.outcome, host::WriteOutcome::kUnchanged) << looked.reason;
    const host::WriteAnswer found_when_named =
        first.Write("d/b.bin", b_bytes.data(), b_bytes.size(), &first_chooser);
    EXPECT_EQ(found_when_named.outcome, host::WriteOutcome::kUnchanged) << found_when_named.reason;
    EXPECT_EQ(first_chooser.asked, 0);
    EXPECT_EQ(second_chooser.asked, 0);
  }
  EXPECT_TRUE(ReadBack(dir, "d/a.bin") == a_bytes);
  EXPECT_TRUE(ReadBack(dir, "d/b.bin") == b_bytes);
  EXPECT_EQ(TemporariesLeft(out.FsPath()), std::vector<std::string>());
}

// Runs into one DIR at once, of archives with the same names and other bytes: each takes the
// others' files for files from before it and replaces them, never for its own, though the disk
// gives a number freed by one run's replaced file to another run's next file.
TEST(OutputFolderRunsTest, RunsAtOnceNeverTakeAnotherRunsFileUnderAReusedNumberForTheirOwn) {
  constexpr int kFiles = 300;
  constexpr int kTries = 3;
  constexpr int kJobs = 4;
  constexpr int kMostRuns = 3;
  std::vector<std::string> paths;
  // By run, then by file: another run's file at a name never holds this run's bytes.
  std::vector<std::vector<Bytes>> contents(kMostRuns);
  for (int i = 0; i < kFiles; ++i) {
    paths.push_back("d/f" + std::to_string(i) + ".bin");
    for (int run = 0; run < kMostRuns; ++run) {
      contents[run].push_back(archive_builder::PatternBytes(
          1000 + 7 * i, static_cast<std::uint32_t>(i * kMostRuns + run)));
    }
  }
  for (const int runs : {2, kMostRuns}) {
    for (int attempt = 0; attempt < kTries; ++attempt) {
      SCOPED_TRACE(std::to_string(runs) + " runs, try " + std::to_string(attempt + 1));
      TempFolder out(testing_support::MakeFolderHere());
      if (testing_support::NeverReusesFileNumbers(out.Path())) {
        GTEST_SKIP() << "the current folder's file system never reuses a file number";
      }
      const std::string archive = (out.FsPath() / "none.psarc").u8string();
      const std::atomic<bool> stop{false};
      std::atomic<int> waiting{runs};
      std::mutex answers_mutex;
      std::vector<std::string> notices;
      std::vector<std::thread> threads;
      for (int run = 0; run < runs; ++run) {
        threads.emplace_back([&, run] {
          // Each run takes the files in an order of its own, and all start writing together:
          // each keeps coming to names that another has just written or replaced.
          std::vector<int> order(kFiles);
          for (int i = 0; i < kFiles; ++i) order[i] = i;
          std::shuffle(order.begin(), order.end(), std::mt19937(attempt * 16 + run));
          host::OutputFolder output(out.Path(), archive, stop);
          std::string reason;
          const bool opened = output.Open(&reason);
          output.PrepareFolders(paths);
          --waiting;
          while (waiting > 0) std::this_thread::yield();
          // Each run writes with several workers, as extract does.
          std::atomic<int> next{0};
          std::vector<std::thread> workers;
          for (int job = 0; opened && job < kJobs; ++job) {
            workers.emplace_back([&] {
              for (int at = next++; at < kFiles; at = next++) {
                const int i = order[at];
                const host::WriteAnswer answer =
                    output.Write(paths[i], contents[run][i].data(), contents[run][i].size());
                // Windows may refuse to replace a file that another run has named but not yet
                // closed; what is asked here is that none is taken for this run's own.
                if (answer.outcome != host::WriteOutcome::kRenamed &&
                    answer.reason.find("of this run") == std::string::npos) {
                  continue;
                }
                std::lock_guard<std::mutex> lock(answers_mutex);
                notices.push_back(paths[i] + ": " + answer.relative + ": " + answer.reason);
              }
            });
          }
          for (std::thread& worker : workers) worker.join();
          if (!opened) {
            std::lock_guard<std::mutex> lock(answers_mutex);
            notices.push_back(reason);
          }
        });
      }
      for (std::thread& thread : threads) thread.join();
      EXPECT_EQ(notices.size(), 0u) << "the first: " << notices.front();
      std::vector<std::string> numbered;
      for (const auto& entry : fs::directory_iterator(out.FsPath() / "d")) {
        const std::string name = entry.path().filename().u8string();
        if (name.find(" (") != std::string::npos) numbered.push_back(name);
      }
      EXPECT_EQ(numbered.size(), 0u) << "numbered copies, the first: " << numbered.front();
      for (int i = 0; i < kFiles; ++i) {
        const Bytes landed = ReadBack(out.Path(), paths[i]);
        bool whole = false;
        for (int run = 0; run < runs; ++run) whole = whole || landed == contents[run][i];
        ASSERT_TRUE(whole) << paths[i] << " holds no run's bytes whole";
      }
      EXPECT_EQ(TemporariesLeft(out.FsPath()), std::vector<std::string>());
      if (HasFailure()) return;
    }
  }
}

class OutputFolderTest : public testing_support::ExtractFixture {
 protected:
  // Extract with its messages on standard error kept in `messages`.
  int ExtractReporting(const std::string& archive, const std::string& folder,
                       std::string* messages,
                       host::EarlierFiles earlier_files = host::EarlierFiles::kKeepAndTell,
                       unsigned jobs = 0) {
    testing::internal::CaptureStderr();
    const int status = Extract(archive, folder, jobs, {}, earlier_files);
    *messages = testing::internal::GetCapturedStderr();
    return status;
  }

  // False (the test is skipped) where links cannot be made.
  static bool MakeLink(const fs::path& target, const fs::path& link, bool folder) {
    return ::MakeLink(target, link, folder);
  }
};

// --skip-existing keeps files from before the run; a link is none, and is replaced all the same.
TEST_F(OutputFolderTest, LinkAtAnEntrysPathIsReplacedNotWrittenThroughNorKeptBySkipExisting) {
  const std::vector<NamedFile> files = {{"victim.txt", archive_builder::PatternBytes(300, 1)},
                                        {"dangling.txt", archive_builder::PatternBytes(200, 2)}};
  const std::string archive = ArchiveOf(files);
  for (const bool skip_existing : {false, true}) {
    SCOPED_TRACE(skip_existing ? "with --skip-existing" : "without --skip-existing");
    TempFolder outside;
    TempFolder out;
    WriteText(outside.FsPath() / "victim.txt", "secret");
    if (!MakeLink(outside.FsPath() / "victim.txt", out.FsPath() / "victim.txt", false) ||
        !MakeLink(outside.FsPath() / "none.txt", out.FsPath() / "dangling.txt", false)) {
      GTEST_SKIP() << "no symbolic links here";
    }
    std::string messages;
    ASSERT_EQ(ExtractReporting(archive, out.Path(), &messages,
                               skip_existing ? host::EarlierFiles::kKeep : host::EarlierFiles::kKeepAndTell),
              host::kExitSuccess)
        << messages;
    EXPECT_EQ(TextOf(ReadBack(outside.Path(), "victim.txt")), "secret");
    EXPECT_FALSE(fs::exists(outside.FsPath() / "none.txt"));
    for (const NamedFile& file : files) {
      EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(out.FsPath() / file.name))) << file.name;
      EXPECT_EQ(ReadBack(out.Path(), file.name), file.contents) << file.name;
    }
    EXPECT_NE(messages.find(": 2 files written, 500 bytes, 0 renamed, 2 replaced, 0 unchanged, 0 skipped, "),
              std::string::npos)
        << messages;
  }
}

TEST_F(OutputFolderTest, LinkedFolderBelowDirIsNotEnteredAndItsEntriesFail) {
  TempFolder outside;
  TempFolder out;
  if (!MakeLink(outside.FsPath(), out.FsPath() / "sub", true)) {
    GTEST_SKIP() << "no symbolic links here";
  }
  const std::vector<NamedFile> files = {{"sub/a.txt", archive_builder::PatternBytes(300, 1)},
                                        {"sub/deeper/b.txt", archive_builder::PatternBytes(300, 2)},
                                        {"c.txt", archive_builder::PatternBytes(200, 3)}};
  std::string messages;
  EXPECT_EQ(ExtractReporting(ArchiveOf(files), out.Path(), &messages), host::kExitUsageOrIo);
  EXPECT_TRUE(fs::is_empty(outside.FsPath()));
  EXPECT_EQ(ReadBack(out.Path(), "c.txt"), files[2].contents);
  EXPECT_NE(messages.find("\"sub/a.txt\": the folder \"sub\" is a link"), std::string::npos)
      << messages;
  EXPECT_NE(messages.find("\"sub/deeper/b.txt\": the folder \"sub\" is a link"), std::string::npos)
      << messages;
}

TEST_F(OutputFolderTest, RegularFileGivenAsDirIsRefusedWithTheReasonAndKept) {
  TempFolder holder;
  const fs::path file = holder.FsPath() / "not-a-folder";
  WriteText(file, "a file");
  const std::vector<NamedFile> files = {{"a.txt", archive_builder::PatternBytes(300, 1)}};
  std::string messages;
  EXPECT_EQ(ExtractReporting(ArchiveOf(files), file.u8string(), &messages), host::kExitUsageOrIo);
  EXPECT_NE(messages.find("cannot use the output folder"), std::string::npos) << messages;
  EXPECT_EQ(TextOf(ReadBack(file.u8string())), "a file");
}

TEST_F(OutputFolderTest, DirItselfMayBeALink) {
  TempFolder real;
  TempFolder holder;
  const fs::path link = holder.FsPath() / "out";
  if (!MakeLink(real.FsPath(), link, true)) GTEST_SKIP() << "no symbolic links here";
  const std::vector<NamedFile> files = {{"d/a.txt", archive_builder::PatternBytes(300, 1)}};
  ASSERT_EQ(Extract(ArchiveOf(files), link.u8string()), host::kExitSuccess);
  EXPECT_EQ(ReadBack(real.Path(), "d/a.txt"), files[0].contents);
}

// Extracting an archive into its own folder once truncated the archive while it was being read.
TEST_F(OutputFolderTest, ArchiveExtractedIntoItsOwnFolderIsNeverAnOutput) {
  TempFolder out;
  const std::vector<NamedFile> files = {{"self.psarc", archive_builder::PatternBytes(300, 1)},
                                        {"other.txt", archive_builder::PatternBytes(200, 2)}};
  const Bytes archive_bytes = archive_builder::BuildNamedArchive(files).bytes;
  const fs::path archive = out.FsPath() / "self.psarc";
  {
    std::ofstream(archive, std::ios::binary)
        .write(reinterpret_cast<const char*>(archive_bytes.data()),
               static_cast<std::streamsize>(archive_bytes.size()));
  }
  std::string messages;
  EXPECT_EQ(ExtractReporting(archive.u8string(), out.Path(), &messages), host::kExitUsageOrIo);
  EXPECT_EQ(ReadBack(out.Path(), "self.psarc"), archive_bytes);
  EXPECT_EQ(ReadBack(out.Path(), "other.txt"), files[1].contents);
  EXPECT_NE(messages.find("is the archive being read"), std::string::npos) << messages;
}

TEST_F(OutputFolderTest, FolderWhereAFileShouldGoIsAReportedFailure) {
  TempFolder out;
  fs::create_directories(out.FsPath() / "x.txt" / "inside");
  const std::vector<NamedFile> files = {{"x.txt", archive_builder::PatternBytes(300, 1)}};
  std::string messages;
  EXPECT_EQ(ExtractReporting(ArchiveOf(files), out.Path(), &messages), host::kExitUsageOrIo);
  EXPECT_TRUE(fs::is_directory(out.FsPath() / "x.txt" / "inside"));
  EXPECT_NE(messages.find("a folder stands where the file \"x.txt\" should be"), std::string::npos)
      << messages;
  EXPECT_TRUE(Temporaries(out.FsPath()).empty());
}

TEST_F(OutputFolderTest, FileWhereAFolderShouldGoIsAReportedFailure) {
  TempFolder out;
  WriteText(out.FsPath() / "d", "a file");
  const std::vector<NamedFile> files = {{"d/a.txt", archive_builder::PatternBytes(300, 1)}};
  std::string messages;
  EXPECT_EQ(ExtractReporting(ArchiveOf(files), out.Path(), &messages), host::kExitUsageOrIo);
  EXPECT_EQ(TextOf(ReadBack(out.Path(), "d")), "a file");
  EXPECT_NE(messages.find("a file stands where the folder \"d\" should be"), std::string::npos)
      << messages;
}

// A killed run leaves only temporaries; a later run removes them and keeps no partial file, even
// with --skip-existing. A user's files that merely begin like them, a whole temporary's name among
// them, are kept.
TEST_F(OutputFolderTest, LeftoverTemporariesOfAKilledRunAreRemovedAndNeverKept) {
  TempFolder out;
  const std::vector<NamedFile> files = {{"a.txt", archive_builder::PatternBytes(70000, 1)},
                                        {"d/b.txt", archive_builder::PatternBytes(90000, 2)}};
  const std::string archive = ArchiveOf(files);
  fs::create_directories(out.FsPath() / "d");
  const std::string prefix(host::kTemporaryPrefix);
  WriteText(out.FsPath() / (prefix + "4242-0123456789abcdef-0"), "half of a.txt");
  WriteText(out.FsPath() / "d" / (prefix + "77-fedcba9876543210-17"), "half of b.txt");
  const std::vector<std::string> users = {prefix + "notes.txt", prefix + "12-0123456789abcdef-x",
                                          prefix + "12-0123456789abcde-1", prefix + "12--1",
                                          prefix + "1-0123456789abcdef-0.bak",
                                          prefix + "1-0123456789abcdef.bak",
                                          ".psarc-host-partial"};
  for (const std::string& name : users) WriteText(out.FsPath() / "d" / name, "the user's");
  ASSERT_EQ(Extract(archive, out.Path(), 0, {}, host::EarlierFiles::kKeep), host::kExitSuccess);
  std::vector<std::string> left = Temporaries(out.FsPath());
  std::sort(left.begin(), left.end());
  std::vector<std::string> kept(users.begin(), users.end() - 1);
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(left, kept);
  for (const std::string& name : users) {
    EXPECT_EQ(TextOf(ReadBack(out.Path(), "d/" + name)), "the user's");
  }
  for (const NamedFile& file : files) EXPECT_EQ(ReadBack(out.Path(), file.name), file.contents);
}

#if defined(_WIN32)
// On Windows temporaries are made in a folder of the run's own in DIR. A killed run leaves it
// behind; a later run removes it with the temporaries in it, and only those: a folder so named
// that holds anything else stays with what it holds.
TEST_F(OutputFolderTest, FolderOfTemporariesOfAKilledRunIsRemovedWithItsTemporariesOnly) {
  TempFolder out;
  const std::vector<NamedFile> files = {{"a.txt", archive_builder::PatternBytes(70000, 1)},
                                        {"d/b.txt", archive_builder::PatternBytes(90000, 2)}};
  const std::string left_run = std::string(host::kTemporaryPrefix) + "31-0123456789abcdef";
  const std::string holding_run = std::string(host::kTemporaryPrefix) + "32-0123456789abcdef";
  const fs::path left = out.FsPath() / left_run;
  const fs::path holding = out.FsPath() / holding_run;
  fs::create_directories(left);
  fs::create_directories(holding);
  WriteText(left / (left_run + "-4"), "half of a.txt");
  WriteText(holding / (holding_run + "-9"), "half of b.txt");
  WriteText(holding / "kept.txt", "not a temporary");
  ASSERT_EQ(Extract(ArchiveOf(files), out.Path(), 0, {}, host::EarlierFiles::kKeep), host::kExitSuccess);
  for (const NamedFile& file : files) EXPECT_EQ(ReadBack(out.Path(), file.name), file.contents);
  EXPECT_FALSE(fs::exists(left));
  EXPECT_FALSE(fs::exists(holding / (holding_run + "-9")));
  EXPECT_EQ(TextOf(ReadBack(holding.u8string(), "kept.txt")), "not a temporary");
  // The run's own folder of temporaries is gone too: only the one holding a file is left.
  std::vector<std::string> expected = {holding_run};
  EXPECT_EQ(Temporaries(out.FsPath()), expected);
}
#endif

// An entry whose name has the form of a temporary's, in whatever letter case, lands under
// another name, which a later run keeps; one that merely begins like it keeps its name.
TEST_F(OutputFolderTest, EntryNamedLikeATemporaryLandsUnderAnotherNameThatALaterRunKeeps) {
  TempFolder out;
  const std::string prefix(host::kTemporaryPrefix);
  std::string upper = prefix + "3-ABCDEF0123456789-5";
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // Whether the file system takes the two letter cases as one, asked of it.
  WriteText(out.FsPath() / "probe.txt", "probe");
  const bool letter_case_counts = !fs::exists(out.FsPath() / "PROBE.TXT");
  fs::remove(out.FsPath() / "probe.txt");
  const std::vector<NamedFile> files = {
      {prefix + "3-0123456789abcdef-5", archive_builder::PatternBytes(500, 1)},
      {upper, archive_builder::PatternBytes(600, 2)},
      {prefix + "notes.txt", archive_builder::PatternBytes(700, 3)},
      {".psarc-host-partial", archive_builder::PatternBytes(800, 4)}};
  std::string messages;
  ASSERT_EQ(ExtractReporting(ArchiveOf(files), out.Path(), &messages), host::kExitSuccess);
  const std::vector<std::string> landed = {"_" + files[0].name.substr(1),
                                           letter_case_counts ? upper : "_" + upper.substr(1),
                                           files[2].name, files[3].name};
  for (std::size_t i = 0; i < files.size(); ++i) {
    EXPECT_EQ(ReadBack(out.Path(), landed[i]), files[i].contents) << landed[i] << messages;
  }
  EXPECT_NE(messages.find("written as \"" + landed[0] + "\""), std::string::npos) << messages;

  ASSERT_EQ(Extract(ArchiveOf({{"other.txt", archive_builder::PatternBytes(10, 2)}}), out.Path()),
            host::kExitSuccess);
  for (std::size_t i = 0; i < files.size(); ++i) {
    EXPECT_EQ(ReadBack(out.Path(), landed[i]), files[i].contents) << landed[i];
  }
}

// The second "a.txt" is planned as "a (2).txt": that is the path to look at, not "a.txt".
TEST_F(OutputFolderTest, SkipExistingLooksAtThePlannedPathAndCountsWhatItKept) {
  TempFolder out;
  WriteText(out.FsPath() / "a (2).txt", "old");
  const std::vector<NamedFile> files = {{"a.txt", archive_builder::PatternBytes(300, 1)},
                                        {"a.txt", archive_builder::PatternBytes(400, 2)}};
  std::string messages;
  ASSERT_EQ(ExtractReporting(ArchiveOf(files), out.Path(), &messages, host::EarlierFiles::kKeep),
            host::kExitSuccess);
  EXPECT_EQ(ReadBack(out.Path(), "a.txt"), files[0].contents);
  EXPECT_EQ(TextOf(ReadBack(out.Path(), "a (2).txt")), "old");
  EXPECT_NE(messages.find(": 1 file written, 300 bytes, 0 renamed, 0 replaced, 0 unchanged, 1 skipped, "),
            std::string::npos)
      << messages;
}

// Pairs that Windows' own upper-case table folds, well beyond Latin-1, Greek and Cyrillic, and
// some that a simple table folds wrongly; whether each pair is one file is the file system's
// answer, and either way both entries land.
TEST_F(OutputFolderTest, LetterPairsThatFoldOnWindowsNeverShareAFile) {
  const std::vector<std::string> pairs = {
      "\xEF\xBC\xA1", "\xEF\xBD\x81",  // fullwidth A, a
      "\xD4\xB1", "\xD5\xA1",          // Armenian ayb
      "\xE1\x82\xA0", "\xE2\xB4\x80",  // Georgian an
      "\xE1\x8E\xA0", "\xEA\xAD\xB0",  // Cherokee a
      "\xC7\x84", "\xC7\x86",          // Latin Extended-B DZ with caron
      "\xC6\x81", "\xC9\x93",          // B with hook
      "\xC3\x84", "\xC3\xA4",          // A, a with diaeresis
      "\xCE\xA3", "\xCF\x82",          // Sigma, final sigma
      "K", "\xE2\x84\xAA",             // K, Kelvin sign
      "\xC3\x9F", "SS",                // sharp s, SS: never one name
  };
  std::vector<NamedFile> files;
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    files.push_back({"f/" + pairs[i] + ".txt", archive_builder::PatternBytes(100 + i, i)});
  }
  TempFolder out;
  ASSERT_EQ(Extract(ArchiveOf(files), out.Path(), 8), host::kExitSuccess);
  std::multiset<Bytes> expected;
  for (const NamedFile& file : files) expected.insert(file.contents);
  EXPECT_EQ(ContentsOfFolder(out.Path(), "f"), expected);
}

TEST_F(OutputFolderTest, EntriesOfTheLongestNameTwiceBothLandWithinTheLimit) {
  const std::string name(255, 'a');
  const std::vector<NamedFile> files = {{name, archive_builder::PatternBytes(300, 1)},
                                        {name, archive_builder::PatternBytes(400, 2)}};
  TempFolder out;
  ASSERT_EQ(Extract(ArchiveOf(files), out.Path()), host::kExitSuccess);
  EXPECT_EQ(ReadBack(out.Path(), name), files[0].contents);
  EXPECT_EQ(ReadBack(out.Path(), std::string(251, 'a') + " (2)"), files[1].contents);
}

// Guards against dropping their bytes as if the names left the folder.
TEST_F(OutputFolderTest, NamesThatGiveNoFileNameLandUnderTheFallbackName) {
  const std::vector<NamedFile> files = {{".", archive_builder::PatternBytes(300, 1)},
                                        {"x/.", archive_builder::PatternBytes(400, 2)}};
  TempFolder out;
  std::string messages;
  ASSERT_EQ(ExtractReporting(ArchiveOf(files), out.Path(), &messages), host::kExitSuccess);
  EXPECT_EQ(ReadBack(out.Path(), "Entry_1.bin"), files[0].contents);
  EXPECT_EQ(ReadBack(out.Path(), "x/Entry_2.bin"), files[1].contents);
  EXPECT_NE(messages.find("written as \"x/Entry_2.bin\""), std::string::npos) << messages;
}

}  // namespace
