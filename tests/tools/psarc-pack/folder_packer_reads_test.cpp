// The packer's workers read the files while the writer writes the archive in order: the bytes
// must not depend on how many read, and a file that changes or a stop request partway must be
// told at its place and leave no archive.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/read_back.h"
#include "tests/support/temp_folder.h"
#include "tests/tools/psarc-pack/pack_fixture.h"
#include "tools/psarc-pack/folder_packer.h"
#include "tools/psarc-pack/ordered_compressor.h"

namespace {

namespace fs = std::filesystem;
using archive_builder::Bytes;
using archive_builder::kBlockSize;
using testing_support::ReadBack;
using testing_support::TempFolder;

// Only the packed folder stays beside the archive's name: no archive and no temporary.
void ExpectOnlyTheFolder(const fs::path& folder, const fs::path& packed_folder) {
  for (const auto& item : fs::directory_iterator(folder)) {
    EXPECT_EQ(item.path(), packed_folder) << "left behind";
  }
}

// Many small files in folders nested a few deep, with names whose walking order is not their
// order in the archive ("a-b" sorts before "a/b"), and one large file of text and noise.
std::map<std::string, Bytes> ManySmallAndOneLarge() {
  std::map<std::string, Bytes> files;
  std::uint32_t seed = 1;
  for (int folder = 0; folder < 12; ++folder) {
    const std::string base = "d" + std::to_string(folder % 4) + "/" + std::to_string(folder);
    for (int i = 0; i < 25; ++i) {
      const std::size_t size = static_cast<std::size_t>((i * 97 + folder * 13) % 3000);
      files[base + "/f" + std::to_string(i)] = archive_builder::PatternBytes(size, seed++);
    }
    files[base + "-b"] = archive_builder::NoiseBytes(100 + folder, seed++);
  }
  files["d1/empty"] = Bytes();
  Bytes large = archive_builder::PatternBytes(20 * kBlockSize + 333, seed++);
  const Bytes noise = archive_builder::NoiseBytes(9 * kBlockSize, seed++);
  large.insert(large.begin() + 7 * kBlockSize, noise.begin(), noise.end());
  files["d2/large.bin"] = large;
  return files;
}

TEST(FolderPackerReadsTest, ArchiveBytesAreTheSameForAnyNumberOfJobs) {
  const TempFolder folder;
  const std::map<std::string, Bytes> files = ManySmallAndOneLarge();
  pack_fixture::WriteTree(folder.FsPath() / "in", files);
  for (const archive_builder::Storage storage :
       {archive_builder::Storage::kSmallest, archive_builder::Storage::kRaw}) {
    Bytes one_job;
    for (const unsigned jobs : {1u, 2u, 5u, 16u}) {
      archive_builder::PackRequest request =
          pack_fixture::RequestFor(folder.FsPath() / "a.psarc", {folder.FsPath() / "in"});
      request.jobs = jobs;
      request.storage = storage;
      request.force = true;
      const archive_builder::PackOutcome outcome = archive_builder::Pack(request);
      ASSERT_TRUE(outcome.packed) << outcome.problem;
      const Bytes packed = ReadBack(folder.Path(), "a.psarc");
      EXPECT_EQ(outcome.bytes_stored, packed.size());
      EXPECT_EQ(outcome.files, files.size());
      if (jobs == 1) {
        one_job = packed;
        EXPECT_EQ(pack_fixture::ContentsByName(packed), files);
      } else {
        EXPECT_EQ(packed, one_job) << jobs << " jobs, raw " << (storage == archive_builder::Storage::kRaw);
      }
    }
  }
}

// What a file becomes while the files before it are written.
enum class Change { kGrows, kShrinks, kShrinksToABlockEnd, kReplaced };

void MakeChange(Change change, const fs::path& file) {
  switch (change) {
    case Change::kGrows:
      pack_fixture::WriteBytes(file, archive_builder::PatternBytes(
                                         static_cast<std::size_t>(fs::file_size(file)) + 1, 5));
      break;
    case Change::kShrinks:
      fs::resize_file(file, 10);
      break;
    case Change::kShrinksToABlockEnd:
      fs::resize_file(file, kBlockSize);
      break;
    case Change::kReplaced:
      pack_fixture::WriteBytes(file.parent_path() / "other", archive_builder::PatternBytes(500, 9));
      fs::remove(file);
      fs::rename(file.parent_path() / "other", file);
      break;
  }
}

// The change is made while the first file's blocks are written, far enough ahead of the
// changed files that no worker has read them yet; a worker reading ahead must not let a later
// file's failure be told in place of an earlier one's.
TEST(FolderPackerReadsTest, FileThatChangesWhilePackedIsToldAtItsPlaceAndLeavesNoArchive) {
  struct Case {
    Change change;
    std::vector<std::string> changed;  // in the order they are changed
    const char* told_name;             // the first of them in the archive
    const char* problem;
  };
  const Case cases[] = {
      {Change::kGrows, {"c.bin"}, "c.bin", "\"c.bin\" grew while it was being packed"},
      {Change::kGrows, {"b-empty"}, "b-empty", "\"b-empty\" grew while it was being packed"},
      {Change::kShrinks, {"c.bin"}, "c.bin", "\"c.bin\" shrank while it was being packed"},
      {Change::kShrinksToABlockEnd, {"c.bin"}, "c.bin", "\"c.bin\" shrank while it was being packed"},
      {Change::kReplaced, {"c.bin"}, "c.bin", "cannot read \"c.bin\": another file was put in its place"},
      {Change::kShrinks, {"d.bin", "c.bin"}, "c.bin", "\"c.bin\" shrank while it was being packed"},
      {Change::kGrows, {"d.bin", "b-empty"}, "b-empty", "\"b-empty\" grew while it was being packed"},
  };
  for (const unsigned jobs : {1u, 8u}) {
    for (const Case& item : cases) {
      const TempFolder folder;
      const fs::path in = folder.FsPath() / "in";
      // More blocks before the changed files than a run holds in flight.
      const std::size_t first_blocks = archive_builder::OrderedCompressor::kSlotsPerWorker * jobs + 10;
      pack_fixture::WriteTree(in, {{"a.bin", archive_builder::PatternBytes(first_blocks * kBlockSize, 1)},
                                   {"b-empty", Bytes()},
                                   {"c.bin", archive_builder::PatternBytes(3 * kBlockSize + 50, 2)},
                                   {"d.bin", archive_builder::PatternBytes(2 * kBlockSize, 3)}});
      archive_builder::PackRequest request = pack_fixture::RequestFor(folder.FsPath() / "a.psarc", {in});
      request.jobs = jobs;
      std::vector<std::string> packed_files;
      bool changed = false;
      archive_builder::PackObserver observer;
      observer.blocks_read = [&](std::uint64_t) {
        if (changed) return;
        changed = true;
        for (const std::string& name : item.changed) MakeChange(item.change, in / name);
      };
      observer.file_packed = [&](const archive_builder::FileToPack& file) {
        packed_files.push_back(file.name);
      };
      auto packer = std::make_unique<archive_builder::Packer>(request, observer);
      ASSERT_TRUE(packer->Prepare()) << packer->Outcome().problem;
      EXPECT_FALSE(packer->Write()) << item.problem;
      const archive_builder::PackOutcome& outcome = packer->Outcome();
      EXPECT_EQ(outcome.problem, item.problem) << jobs << " jobs";
      EXPECT_FALSE(outcome.interrupted);
      for (const std::string& name : packed_files) {
        EXPECT_LT(name, item.told_name) << "told as packed: " << name;
      }
      EXPECT_FALSE(fs::exists(folder.FsPath() / "a.psarc"));
      packer.reset();
      ExpectOnlyTheFolder(folder.FsPath(), in);
    }
  }
}

// A repack --like has its changed files read on the workers too: one that changes before its
// turn is told as a plain pack tells it, and no archive is left.
TEST(FolderPackerReadsTest, ChangedFileOfARepackThatChangesAgainIsToldAndLeavesNoArchive) {
  struct Case {
    Change change;
    const char* problem;
  };
  const Case cases[] = {
      {Change::kGrows, "\"c.bin\" grew while it was being packed"},
      {Change::kShrinks, "\"c.bin\" shrank while it was being packed"},
      {Change::kShrinksToABlockEnd, "\"c.bin\" shrank while it was being packed"},
  };
  for (const Case& item : cases) {
    const TempFolder folder;
    const fs::path in = folder.FsPath() / "in";
    pack_fixture::WriteTree(in, {{"a.bin", archive_builder::PatternBytes(3 * kBlockSize, 1)},
                                 {"c.bin", archive_builder::PatternBytes(3 * kBlockSize + 50, 2)}});
    const fs::path original = folder.FsPath() / "original.psarc";
    const archive_builder::PackOutcome first =
        archive_builder::Pack(pack_fixture::RequestFor(original, {in}));
    ASSERT_TRUE(first.packed) << first.problem;
    // Of the same size, so that only its bytes tell it from its entry.
    pack_fixture::WriteBytes(in / "c.bin", archive_builder::PatternBytes(3 * kBlockSize + 50, 3));
    archive_builder::PackRequest request = pack_fixture::RequestFor(folder.FsPath() / "a.psarc", {in});
    request.like = original.u8string();
    auto packer = std::make_unique<archive_builder::Packer>(request);
    ASSERT_TRUE(packer->Prepare()) << packer->Outcome().problem;
    MakeChange(item.change, in / "c.bin");
    EXPECT_FALSE(packer->Write()) << item.problem;
    EXPECT_EQ(packer->Outcome().problem, item.problem);
    EXPECT_FALSE(packer->Outcome().interrupted);
    packer.reset();
    for (const auto& entry : fs::directory_iterator(folder.FsPath())) {
      EXPECT_TRUE(entry.path() == in || entry.path() == original) << "left behind: " << entry.path();
    }
  }
}

TEST(FolderPackerReadsTest, StopRequestPartwayLeavesNoArchive) {
  struct Case {
    const char* what;
    archive_builder::Storage storage;
    unsigned jobs;
    unsigned stop_after;  // blocks written; those in flight then end well before the last file
  };
  const Case cases[] = {
      {"compressed, one job, early", archive_builder::Storage::kSmallest, 1, 1},
      {"compressed, many jobs, within the large file", archive_builder::Storage::kSmallest, 8, 40},
      {"compressed, many jobs, among the small files", archive_builder::Storage::kSmallest, 8, 100},
      {"raw, within the large file", archive_builder::Storage::kRaw, 4, 30},
  };
  const TempFolder folder;
  const fs::path in = folder.FsPath() / "in";
  std::map<std::string, Bytes> files = {
      {"a-large.bin", archive_builder::PatternBytes(60 * kBlockSize, 1)}};
  for (int i = 0; i < 200; ++i) {
    files["small/" + std::to_string(1000 + i)] = archive_builder::PatternBytes(700, i);
  }
  pack_fixture::WriteTree(in, files);
  for (const Case& item : cases) {
    archive_builder::PackRequest request = pack_fixture::RequestFor(folder.FsPath() / "a.psarc", {in});
    request.jobs = item.jobs;
    request.storage = item.storage;
    std::atomic<bool> stop{false};
    unsigned blocks = 0;
    bool last_packed = false;
    archive_builder::PackObserver observer;
    observer.stop = &stop;
    observer.blocks_read = [&](std::uint64_t) {
      if (++blocks == item.stop_after) stop = true;
    };
    observer.file_packed = [&](const archive_builder::FileToPack& file) {
      last_packed = last_packed || file.name == "small/1199";
    };
    {
      archive_builder::Packer packer(request, observer);
      ASSERT_TRUE(packer.Prepare()) << item.what << ": " << packer.Outcome().problem;
      EXPECT_FALSE(packer.Write()) << item.what;
      EXPECT_TRUE(packer.Outcome().interrupted) << item.what;
      EXPECT_EQ(packer.Outcome().problem, "interrupted") << item.what;
      EXPECT_FALSE(last_packed) << item.what << ": the run went on to its end";
      EXPECT_FALSE(fs::exists(folder.FsPath() / "a.psarc")) << item.what;
    }
    ExpectOnlyTheFolder(folder.FsPath(), in);
  }
}

}  // namespace
