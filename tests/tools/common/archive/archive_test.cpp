// psarc-host's Archive over the real plug-in module beside the test program: an archive that is
// cut short or changes length after it was listed is a failure of the entries read from it,
// never a crash.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "psarc/format.h"
#include "tests/support/file_cutter.h"
#include "tests/support/read_back.h"
#include "tests/support/temp_file.h"
#include "tools/archive_builder/archive_builder.h"
#include "tools/common/archive/archive.h"
#include "tools/common/archive/plugin_module.h"
#include "tools/common/archive/read_result.h"
#include "tools/common/console/exit_status.h"
#include "tools/psarc-host/commands/commands.h"

namespace {

using archive_builder::Bytes;
using archive_builder::NamedFile;
using testing_support::ReadBack;

#if defined(_WIN32)
constexpr const char* kModuleSuffix = ".dll";
#else
constexpr const char* kModuleSuffix = ".so";
#endif

std::string ModuleBeside(const std::string& stem) {
  const std::string path = PluginModule::DefaultPath();
  return path.substr(0, path.find_last_of("\\/") + 1) + stem + kModuleSuffix;
}

// A small entry, one far larger than the host reads into a buffer (it is viewed in place), and
// another small one, in that order.
std::vector<NamedFile> SmallLargeSmall() {
  return {{"a.txt", archive_builder::PatternBytes(3000, 1)},
          {"big.bin", archive_builder::NoiseBytes(8u << 20, 2)},
          {"z.txt", archive_builder::PatternBytes(2000, 3)}};
}

class ArchiveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Noise does not shrink: its blocks are stored raw, as archivers store such blocks.
    std::string names;
    std::vector<archive_builder::EntrySpec> entries(1);
    for (const NamedFile& file : SmallLargeSmall()) {
      names += file.name + "\n";
      entries.push_back(archive_builder::EntryOf(file.contents, archive_builder::Storage::kSmallest));
    }
    entries[0] = archive_builder::EntryOf(Bytes(names.begin(), names.end()), archive_builder::Storage::kZlib);
    built_ = archive_builder::BuildArchive(entries);
    path_ = testing_support::WriteTempFile(built_.bytes);
  }
  void TearDown() override {
    testing_support::RequestCut("");
    std::error_code error;
    std::filesystem::remove_all(path_ + ".out", error);
    std::filesystem::remove(path_, error);
  }

  archive_builder::BuiltArchive built_;
  std::string path_;
};

// Open hands back what failed and why, and prints nothing: the commands tell it.
struct OpenCase {
  const char* label;
  Bytes (*bytes)();
  host::OpenFailure::Kind kind;
  const char* reason_begins;
  std::int32_t result;
};

Bytes SoundArchive() {
  return archive_builder::BuildNamedArchive({{"a.txt", archive_builder::PatternBytes(100, 1)}}).bytes;
}

class ArchiveOpenTest : public ::testing::TestWithParam<OpenCase> {};

TEST_P(ArchiveOpenTest, FailureCarriesWhatFailedAndWhyWithoutPrinting) {
  const OpenCase& c = GetParam();
  const std::string path = testing_support::WriteTempFile(c.bytes());
  PluginModule plugin;
  std::string error;
  ASSERT_TRUE(plugin.Load(PluginModule::DefaultPath(), &error)) << error;
  host::OpenFailure failure;
  ::testing::internal::CaptureStderr();
  {
    host::Archive archive(plugin, path);
    failure = archive.Open();
  }
  const std::string printed = ::testing::internal::GetCapturedStderr();
  std::filesystem::remove(path);
  EXPECT_EQ(printed, "");
  EXPECT_EQ(failure.kind, c.kind);
  EXPECT_EQ(failure.Failed(), c.kind != host::OpenFailure::Kind::kNone);
  EXPECT_EQ(failure.reason.rfind(c.reason_begins, 0), 0u) << failure.reason;
  EXPECT_EQ(failure.result, c.result);
}

INSTANTIATE_TEST_SUITE_P(
    Archives, ArchiveOpenTest,
    ::testing::Values(
        OpenCase{"Sound", SoundArchive, host::OpenFailure::Kind::kNone, "", kQdxSuccess},
        OpenCase{"ShorterThanAHeader", [] { return Bytes(20, 'P'); },
                 host::OpenFailure::Kind::kNotTaken, "not a PSARC file (20 bytes", kQdxSuccess},
        OpenCase{"LzmaBlocks",
                 [] {
                   Bytes bytes = SoundArchive();
                   std::copy_n("lzma", 4, bytes.begin() + psarc::kCompressionOffset);
                   return bytes;
                 },
                 host::OpenFailure::Kind::kNotTaken, "a PSARC archive with lzma blocks", kQdxSuccess},
        OpenCase{"EncryptedToc",
                 [] {
                   Bytes bytes = SoundArchive();
                   bytes[psarc::kArchiveFlagsOffset + 3] |= psarc::kArchiveFlagEncryptedToc;
                   return bytes;
                 },
                 host::OpenFailure::Kind::kListing, "its table of contents is encrypted",
                 kQdxBadInput}),
    [](const ::testing::TestParamInfo<OpenCase>& info) { return info.param.label; });

TEST(ArchiveOpenFailureTest, FolderAndMissingFileAreToldApart) {
  PluginModule plugin;
  std::string error;
  ASSERT_TRUE(plugin.Load(PluginModule::DefaultPath(), &error)) << error;
  const std::string path = testing_support::WriteTempFile({});
  std::filesystem::remove(path);
  host::Archive missing(plugin, path);
  const host::OpenFailure not_there = missing.Open();
  EXPECT_EQ(not_there.kind, host::OpenFailure::Kind::kCannotOpen);
  EXPECT_FALSE(not_there.reason.empty());
  EXPECT_EQ(not_there.reason.find(path), std::string::npos) << "the path is the message's to add";
  std::filesystem::create_directory(path);
  host::Archive folder(plugin, path);
  const host::OpenFailure a_folder = folder.Open();
  std::filesystem::remove(path);
  EXPECT_EQ(a_folder.kind, host::OpenFailure::Kind::kNotAFile);
  EXPECT_EQ(a_folder.reason, "a folder, not an archive");
}

// Cut in the middle of the large entry, and grown by a byte: either way the file is no longer
// the one that was listed, and nothing read from it passes for an entry.
// dlopen("") is the program itself: a plug-in path that could not be found must not reach it.
TEST(PluginModuleTest, EmptyPathIsRefusedBeforeAnythingIsLoaded) {
  PluginModule plugin;
  std::string error;
  EXPECT_FALSE(plugin.Load("", &error));
  EXPECT_EQ(error.find("does not export"), std::string::npos) << error;
}

TEST_F(ArchiveTest, EveryEntryReadAfterTheFileChangedLengthFailsWithStatus3) {
  const std::uint64_t big_middle = built_.entries[2].data_offset + built_.entries[2].stored_size / 2;
  for (const std::uint64_t length : {big_middle, std::uint64_t{built_.bytes.size()} + 1}) {
    SCOPED_TRACE(length);
    PluginModule plugin;
    std::string error;
    ASSERT_TRUE(plugin.Load(PluginModule::DefaultPath(), &error)) << error;
    testing_support::ExtendFile(path_, built_.bytes.size());
    host::Archive archive(plugin, path_);
    ASSERT_FALSE(archive.Open().Failed());
    ASSERT_EQ(archive.Records().size(), 4u);
    if (!testing_support::CutFile(path_, length)) GTEST_SKIP() << "this system cannot change the file";
    for (std::size_t i = 1; i < archive.Records().size(); ++i) {
      host::DecodedEntry decoded;
      const std::int32_t result = archive.Decode(archive.Records()[i], &decoded);
      EXPECT_EQ(result, host::kHostArchiveChanged) << archive.Records()[i].name;
      EXPECT_EQ(host::StatusOfResult(result), host::kExitCannotRead);
      EXPECT_EQ(decoded.Bytes(), nullptr);
    }
  }
}

// Guards against the view of a large entry faulting (SIGBUS; a page fault under Wine) and taking
// the process down when the archive is cut short while the plug-in reads the entry.
TEST_F(ArchiveTest, ArchiveCutShortWhileALargeEntryIsReadIsAFailureNotACrash) {
  PluginModule cutting;
  std::string error;
  ASSERT_TRUE(cutting.Load(ModuleBeside("psarc_cutting"), &error)) << error;
  testing_support::RequestCut(path_);
  host::ExtractOptions options;
  options.archive = path_;
  options.folder = path_ + ".out";
  options.jobs = 1;
  // Whole, so that its stored bytes are read through a view rather than in spans.
  options.span_bytes = std::uint64_t{16} << 20;
  const int status = host::RunExtract(cutting, options);
  testing_support::RequestCut("");
  if (std::filesystem::file_size(path_) == built_.bytes.size()) {
    GTEST_SKIP() << "this system cannot cut a file another program holds open";
  }
  EXPECT_EQ(status, host::kExitCannotRead);
  const std::vector<NamedFile> files = SmallLargeSmall();
  EXPECT_EQ(ReadBack(options.folder, "a.txt"), files[0].contents);
  EXPECT_EQ(ReadBack(options.folder, "big.bin"), (Bytes{'m', 'i', 's', 's', 'i', 'n', 'g'}));
  EXPECT_EQ(ReadBack(options.folder, "z.txt"), (Bytes{'m', 'i', 's', 's', 'i', 'n', 'g'}));
}

}  // namespace
