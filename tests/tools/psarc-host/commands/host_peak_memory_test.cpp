// The peak memory of psarc-host's list, test and extract of hostile archives, each command in a
// fresh process (psarc_peak_runner), above what that process held before it: what an archive's
// header, block-length table and names block claim must not decide what the host and the
// plug-in take; a small file may cost a few runs of memory, never the size it claims.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "psarc/format.h"
#include "tests/support/peak_run.h"
#include "tests/support/temp_file.h"
#include "tests/support/temp_folder.h"
#include "tools/archive_builder/archive_builder.h"
#include "tools/archive_builder/archive_head.h"

namespace {

using archive_builder::Bytes;
using archive_builder::EntrySpec;
using archive_builder::StoredBlock;

constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;

// An entry of `size` decoded bytes whose blocks all decode as `fill`, but the first, which
// begins with `head`; one stored block serves every middle block, so that a claim of gigabytes
// costs kilobytes of file.
EntrySpec FilledEntry(const std::string& head, std::uint8_t fill, std::uint64_t size) {
  constexpr std::uint32_t kBlock = archive_builder::kBlockSize;
  const StoredBlock middle = archive_builder::ZlibBlock(Bytes(kBlock, fill));
  EntrySpec entry{size, {}};
  entry.blocks.reserve(static_cast<std::size_t>(psarc::BlockCount(size, kBlock)));
  for (std::uint64_t start = 0; start < size; start += kBlock) {
    const auto length = static_cast<std::size_t>(std::min<std::uint64_t>(kBlock, size - start));
    if (start == 0) {
      Bytes first(length, fill);
      std::copy(head.begin(), head.end(), first.begin());
      entry.blocks.push_back(archive_builder::ZlibBlock(first));
    } else {
      entry.blocks.push_back(length == kBlock ? middle
                                              : archive_builder::ZlibBlock(Bytes(length, fill)));
    }
  }
  return entry;
}

EntrySpec FileEntry(const std::string& name, const Bytes& contents) {
  EntrySpec entry = archive_builder::EntryOf(contents, archive_builder::Storage::kZlib);
  entry.name_digest = archive_builder::Md5Of(name);
  return entry;
}

// A well-formed archive of a few entries: what the harness measures when nothing is hostile.
Bytes SmallArchive() {
  return archive_builder::BuildNamedArchive({{"a.txt", archive_builder::PatternBytes(70000, 1)},
                                             {"d/b.txt", archive_builder::PatternBytes(3000, 2)}})
      .bytes;
}

// A names block of the largest size an entry may have, "a.txt\n" and then zeros: ~2.8 MB of file
// that decode to 2 GiB.
Bytes NamesOfZeros() {
  return archive_builder::BuildArchive(
             {FilledEntry("a.txt\n", 0, psarc::kMaxEntrySize),
              FileEntry("a.txt", archive_builder::PatternBytes(5, 1))})
      .bytes;
}

// A names block of 256 MiB that is one line, never ended by a line feed.
Bytes EndlessLine() {
  return archive_builder::BuildArchive(
             {FilledEntry("", 'a', std::uint64_t{256} << 20),
              FileEntry("a.txt", archive_builder::PatternBytes(5, 1)),
              FileEntry("b.txt", archive_builder::PatternBytes(7, 2))})
      .bytes;
}

// 40 entries that each claim the same 2^24 full raw blocks, the most a 40-bit size reaches: the
// block-length table fills the file (~33.5 MB) and the entries' bytes lie past its end.
Bytes SharedTable() {
  constexpr std::uint32_t kSharedBlocks = std::uint32_t{1} << 24;
  constexpr int kEntries = 40;
  std::string names;
  for (int i = 0; i < kEntries; ++i) names += "e" + std::to_string(i) + ".bin\n";
  const StoredBlock names_block = archive_builder::ZlibBlock(Bytes(names.begin(), names.end()));
  const std::uint64_t head_length = archive_builder::HeadLength(kEntries + 1, kSharedBlocks + 1);
  std::vector<archive_builder::TocEntry> toc;
  toc.push_back({{}, kSharedBlocks, names.size(), head_length});
  for (int i = 0; i < kEntries; ++i) {
    toc.push_back({archive_builder::Md5Of("e" + std::to_string(i) + ".bin"), 0,
                   archive_builder::kMaxFortyBit, head_length + names_block.stored.size()});
  }
  // 0: a full raw block of kBlockSize stored bytes.
  std::vector<std::uint32_t> values(kSharedBlocks, 0);
  values.push_back(names_block.table_value);
  Bytes bytes = archive_builder::EncodeHead(toc, values, {});
  bytes.insert(bytes.end(), names_block.stored.begin(), names_block.stored.end());
  return bytes;
}

#if !defined(_WIN32)
// 20,000 names of 255 bytes, each down the same 123 one-letter folders, of a few bytes each.
Bytes DeepNames() {
  std::string folders;
  for (int depth = 0; depth < 123; ++depth) folders += std::string(1, 'a' + depth % 26) + "/";
  std::vector<archive_builder::NamedFile> files;
  for (int i = 0; i < 20000; ++i) {
    std::string number = std::to_string(i);
    number.insert(0, 5 - number.size(), '0');
    files.push_back({folders + "file" + number, archive_builder::PatternBytes(3, i)});
  }
  return archive_builder::BuildNamedArchive(files).bytes;
}
#endif

struct PeakCase {
  const char* label;
  std::function<Bytes()> archive;
  const char* command;
  std::uint64_t bound;
};

// The case's name, in place of its bytes in the names of the tests.
void PrintTo(const PeakCase& peak_case, std::ostream* out) {
  *out << peak_case.label << " " << peak_case.command;
}

std::vector<PeakCase> PeakCases() {
  struct Row {
    const char* label;
    std::function<Bytes()> archive;
    std::vector<const char*> commands;
    std::uint64_t bound;
  };
  std::vector<Row> rows = {
      {"SmallArchive", SmallArchive, {"list", "test", "extract"}, 16 * kMiB},
      {"NamesBlockOfZerosTo2GiB", NamesOfZeros, {"list", "test", "extract"}, 64 * kMiB},
      {"NamesBlockOfOneEndlessLine", EndlessLine, {"list", "test", "extract"}, 64 * kMiB},
      {"EntriesSharingOneBlockTable", SharedTable, {"list", "test", "extract"}, 128 * kMiB},
  };
#if !defined(_WIN32)
  // Under Wine each of its 20,000 files walks a path of 123 folders: minutes, while the other
  // tests of the prefix wait. The plan's own cost of such names is tested beside the plan.
  rows.push_back({"DeepNamesOf123Folders", DeepNames, {"extract"}, 64 * kMiB});
#endif
  std::vector<PeakCase> cases;
  for (const Row& row : rows) {
    for (const char* command : row.commands) {
      cases.push_back({row.label, row.archive, command, row.bound});
    }
  }
  return cases;
}

// The archive in the temporary folder, and a folder for the runner's streams and its output
// folder, removed again.
class PeakScratch {
 public:
  explicit PeakScratch(const Bytes& archive) : archive_(testing_support::WriteTempFile(archive)) {}
  PeakScratch(const PeakScratch&) = delete;
  PeakScratch& operator=(const PeakScratch&) = delete;
  ~PeakScratch() { std::filesystem::remove(std::filesystem::u8path(archive_)); }

  const std::string& Archive() const { return archive_; }
  const std::string& Folder() const { return folder_.Path(); }
  std::string Output() const { return (folder_.FsPath() / "out").u8string(); }

 private:
  std::string archive_;
  testing_support::TempFolder folder_;
};

std::string Mebibytes(std::uint64_t bytes) {
  return std::to_string(bytes / kMiB) + "." + std::to_string(bytes % kMiB * 10 / kMiB) + " MiB";
}

class HostPeakMemoryTest : public ::testing::TestWithParam<PeakCase> {};

// Guards against memory taken for what the archive claims (a names block's decoded size, one
// endless line, one table read again for each entry, a deep path per name) rather than for what
// its file holds.
TEST_P(HostPeakMemoryTest, StaysUnderItsBoundWhateverTheArchiveClaims) {
  const PeakCase& peak_case = GetParam();
  const PeakScratch scratch(peak_case.archive());
  std::vector<std::string> arguments = {peak_case.command, scratch.Archive()};
  if (std::string(peak_case.command) == "extract") arguments.push_back(scratch.Output());
  const testing_support::PeakRun run =
      testing_support::RunPeakRunner(arguments, scratch.Folder());
  ASSERT_TRUE(run.failure.empty()) << run.failure << "\n" << run.err.substr(0, 2000);
  const std::uint64_t cost = run.peak_bytes - run.before_bytes;
  // In the XML report (--gtest_output=xml) for the passing cases too.
  RecordProperty("cost_bytes", std::to_string(cost));
  RecordProperty("peak_bytes", std::to_string(run.peak_bytes));
  // psarc-host's own statuses; anything else is a crash or a usage error of the runner.
  EXPECT_LE(run.status, 4) << run.err.substr(0, 2000);
  EXPECT_LT(cost, peak_case.bound)
      << peak_case.command << " of " << peak_case.label << " took " << Mebibytes(cost)
      << " at its peak (" << cost << " bytes; the process peaked at " << Mebibytes(run.peak_bytes)
      << " from " << Mebibytes(run.before_bytes) << "), bound " << Mebibytes(peak_case.bound)
      << "; exit status " << run.status << "\n"
      << run.err.substr(0, 2000);
}

INSTANTIATE_TEST_SUITE_P(Archives, HostPeakMemoryTest, ::testing::ValuesIn(PeakCases()),
                         [](const ::testing::TestParamInfo<PeakCase>& info) {
                           return std::string(info.param.label) + "_" + info.param.command;
                         });

// Guards against a probe that cannot see the memory a run takes, under which every bound above
// would hold.
TEST(HostPeakMemoryProbeTest, SeesMemoryTheRunnerTakes) {
  const PeakScratch scratch(Bytes{});
  const testing_support::PeakRun run =
      testing_support::RunPeakRunner({"hold", "96"}, scratch.Folder());
  ASSERT_TRUE(run.failure.empty()) << run.failure << "\n" << run.err;
  EXPECT_EQ(run.status, 0);
  const std::uint64_t cost = run.peak_bytes - run.before_bytes;
  // Within a few pages: what the process held before may not all stay resident beside it.
  EXPECT_GT(cost, (96 - 8) * kMiB) << Mebibytes(cost);
  EXPECT_LT(cost, (96 + 16) * kMiB) << Mebibytes(cost);
}

}  // namespace
