// extract, test and cat of an entry larger than a span, in this process: the entry goes to the
// plug-in as spans of its blocks, each written as it decodes. Spans are kept small here (four
// blocks), and a module that refuses any record of more than 1 MiB shows that nothing larger
// than a span is asked of the plug-in.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/stdout_to_file.h"
#include "tests/support/temp_file.h"
#include "tests/tools/psarc-host/commands/extract_fixture.h"
#include "tools/archive_builder/archive_builder.h"
#include "tools/common/console/exit_status.h"
#include "tools/psarc-host/commands/commands.h"
#include "tools/psarc-host/output/output_folder.h"

namespace {

using archive_builder::Bytes;
using testing_support::ReadBack;
using testing_support::TempFolder;

constexpr std::uint64_t kSpanBytes = 4 * archive_builder::kBlockSize;
constexpr std::uint32_t kBigBlocks = 48;  // 12 spans and a short last block

#if defined(_WIN32)
constexpr const char* kLimitedModule = "psarc_limited.dll";
#else
constexpr const char* kLimitedModule = "psarc_limited.so";
#endif

// Text blocks (zlib) and noise blocks (raw) by turns, then 5000 bytes more.
Bytes BigContents() {
  Bytes contents;
  for (std::uint32_t k = 0; k <= kBigBlocks; ++k) {
    const std::size_t length = k < kBigBlocks ? archive_builder::kBlockSize : 5000;
    const Bytes block = k % 2 == 0 ? archive_builder::PatternBytes(length, k + 1)
                                   : archive_builder::NoiseBytes(length, k + 1);
    contents.insert(contents.end(), block.begin(), block.end());
  }
  return contents;
}

class ExtractSpansTest : public testing_support::ExtractFixture {
 protected:
  void SetUp() override {
    ExtractFixture::SetUp();
    std::string error;
    ASSERT_TRUE(limited_.Load(testing_support::ModuleBeside(kLimitedModule), &error)) << error;
    const std::string names = "a.txt\nbig.bin\nz.txt\n";
    std::vector<archive_builder::EntrySpec> entries = {
        archive_builder::EntryOf(Bytes(names.begin(), names.end()), archive_builder::Storage::kZlib),
        archive_builder::EntryOf(small_, archive_builder::Storage::kSmallest),
        archive_builder::EntryOf(big_, archive_builder::Storage::kSmallest),
        archive_builder::EntryOf(small_, archive_builder::Storage::kSmallest)};
    big_entry_ = entries[2];
    built_ = archive_builder::BuildArchive(entries);
  }

  std::string Write(const Bytes& bytes) {
    archives_.push_back(testing_support::WriteTempFile(bytes));
    return archives_.back();
  }

  host::ExtractOptions Options(const std::string& archive, const std::string& folder) {
    host::ExtractOptions options;
    options.archive = archive;
    options.folder = folder;
    options.quiet = true;
    options.span_bytes = kSpanBytes;
    options.jobs = 2;
    return options;
  }

  // The archive with one byte of big.bin's block `block` (a zlib block) changed.
  Bytes DamagedInBlock(std::uint32_t block) const {
    Bytes bytes = built_.bytes;
    std::uint64_t at = built_.entries[2].data_offset;
    for (std::uint32_t k = 0; k < block; ++k) at += big_entry_.blocks[k].stored.size();
    bytes[at + 20] ^= 0x55;
    return bytes;
  }

  const Bytes small_ = archive_builder::PatternBytes(3000, 7);
  const Bytes big_ = BigContents();
  archive_builder::EntrySpec big_entry_{};  // built once: level 9 over noise is slow
  archive_builder::BuiltArchive built_;
  PluginModule limited_;
};

TEST_F(ExtractSpansTest, ModuleRefusesTheEntryWhole) {
  TempFolder out;
  host::ExtractOptions options = Options(Write(built_.bytes), out.Path());
  options.span_bytes = host::kDefaultSpanBytes;
  EXPECT_EQ(host::RunExtract(limited_, options), host::kExitNoMemory);
}

TEST_F(ExtractSpansTest, LargeEntryIsWrittenThroughSpansBytesExact) {
  const std::string archive = Write(built_.bytes);
  TempFolder out;
  ASSERT_EQ(host::RunExtract(limited_, Options(archive, out.Path())), host::kExitSuccess);
  EXPECT_EQ(ReadBack(out.Path(), "big.bin"), big_);
  EXPECT_EQ(ReadBack(out.Path(), "a.txt"), small_);
  EXPECT_EQ(ReadBack(out.Path(), "z.txt"), small_);

  host::ExtractOptions test = Options(archive, "");
  test.mode = host::ExtractMode::kTest;
  EXPECT_EQ(host::RunExtract(limited_, test), host::kExitSuccess);
}

// The third span (blocks 8 to 11) does not decode: the file written from the first two is
// removed with its temporary, and nothing stands under its name.
TEST_F(ExtractSpansTest, SpanThatFailsMidwayLeavesNothingOfTheFile) {
  const std::string archive = Write(DamagedInBlock(8));
  TempFolder out;
  ::testing::internal::CaptureStderr();
  const int status = host::RunExtract(plugin_, Options(archive, out.Path()));
  const std::string messages = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(status, host::kExitCannotRead);
  EXPECT_EQ(messages, "psarc-host: " + archive +
                          ": entry #2 \"big.bin\": its data is damaged (block 8 does not decode)\n");
  std::vector<std::string> left;
  for (const auto& item : std::filesystem::directory_iterator(out.Path())) {
    left.push_back(item.path().filename().string());
  }
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"a.txt", "z.txt"}));

  host::ExtractOptions test = Options(archive, "");
  test.mode = host::ExtractMode::kTest;
  EXPECT_EQ(host::RunExtract(plugin_, test), host::kExitCannotRead);
}

// test -v names each entry that decoded: not one whose later span did not.
TEST_F(ExtractSpansTest, TestVerboseNeverCallsAnEntryWithASpanThatFailsOk) {
  host::ExtractOptions test = Options(Write(DamagedInBlock(8)), "");
  test.mode = host::ExtractMode::kTest;
  test.verbose = true;
  test.jobs = 1;
  const std::string listed = testing_support::WriteTempFile({});
  int status = -1;
  ::testing::internal::CaptureStderr();
  {
    testing_support::StdoutToFile to_file(listed);
    status = host::RunExtract(plugin_, test);
  }
  ::testing::internal::GetCapturedStderr();
  const std::string told = testing_support::TextOf(ReadBack(listed));
  std::filesystem::remove(listed);
  EXPECT_EQ(status, host::kExitCannotRead);
  EXPECT_EQ(told, "a.txt: OK\nz.txt: OK\n");
}

// Each span claims its own share: an entry larger than the whole budget neither waits for all of
// it nor holds it, and the entries beside it go on.
TEST_F(ExtractSpansTest, EntryLargerThanTheBudgetExtractsBesideOthers) {
  std::vector<archive_builder::EntrySpec> entries(1);
  std::string names;
  for (int i = 0; i < 8; ++i) {
    names += "small" + std::to_string(i) + ".txt\nbig" + std::to_string(i) + ".bin\n";
    entries.push_back(archive_builder::EntryOf(small_, archive_builder::Storage::kSmallest));
    entries.push_back(big_entry_);
  }
  entries[0] = archive_builder::EntryOf(Bytes(names.begin(), names.end()),
                                        archive_builder::Storage::kZlib);
  const std::string archive = Write(archive_builder::BuildArchive(entries).bytes);
  TempFolder out;
  host::ExtractOptions options = Options(archive, out.Path());
  options.memory_budget = 3 * kSpanBytes;
  options.jobs = 4;
  ASSERT_EQ(host::RunExtract(limited_, options), host::kExitSuccess);
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(ReadBack(out.Path(), "big" + std::to_string(i) + ".bin"), big_) << i;
    EXPECT_EQ(ReadBack(out.Path(), "small" + std::to_string(i) + ".txt"), small_) << i;
  }
}

// The block-length table ends where toc_length says, which some writers count from the header
// and others from its end. Read 32 bytes short, the table would lose its last 16 lengths, and
// an entry over them would go to the plug-in whole, which the limited module refuses.
TEST_F(ExtractSpansTest, LastEntryOverTheTablesLastBlocksIsCutInSpansInEitherTocLengthLayout) {
  const std::string names = "a.txt\nbig.bin\n";
  const std::vector<archive_builder::EntrySpec> entries = {
      archive_builder::EntryOf(Bytes(names.begin(), names.end()), archive_builder::Storage::kZlib),
      archive_builder::EntryOf(small_, archive_builder::Storage::kSmallest), big_entry_};
  for (const bool counts_header : {true, false}) {
    SCOPED_TRACE(counts_header ? "toc_length counts the header" : "toc_length leaves it out");
    archive_builder::ArchiveOptions layout;
    layout.toc_length_counts_header = counts_header;
    const std::string archive = Write(archive_builder::BuildArchive(entries, layout).bytes);
    TempFolder out;
    ASSERT_EQ(host::RunExtract(limited_, Options(archive, out.Path())), host::kExitSuccess);
    EXPECT_EQ(ReadBack(out.Path(), "big.bin"), big_);
    EXPECT_EQ(ReadBack(out.Path(), "a.txt"), small_);

    host::ExtractOptions test = Options(archive, "");
    test.mode = host::ExtractMode::kTest;
    EXPECT_EQ(host::RunExtract(limited_, test), host::kExitSuccess);
  }
}

// A large entry is held against the file from before span by span: one that holds its bytes is
// unchanged, one that differs only in its last span or its length is kept and told.
TEST_F(ExtractSpansTest, FileFromBeforeIsComparedThroughEverySpan) {
  const std::string archive = Write(built_.bytes);
  const auto write = [](const TempFolder& folder, const Bytes& bytes) {
    std::ofstream(std::filesystem::u8path(folder.Path()) / "big.bin", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  };
  Bytes last_byte(big_.begin(), big_.end() - 1);
  last_byte.push_back(static_cast<std::uint8_t>(big_.back() ^ 1));
  Bytes longer = big_;
  longer.push_back(0);
  const struct {
    const char* what;
    Bytes before;
    bool kept;  // else unchanged
  } cases[] = {
      {"the same bytes", big_, false},
      {"its last byte changed", last_byte, true},
      {"one byte longer", longer, true},
  };
  for (const auto& c : cases) {
    TempFolder out;
    write(out, c.before);
    host::ExtractOptions options = Options(archive, out.Path());
    options.quiet = false;
    ::testing::internal::CaptureStderr();
    const int status = host::RunExtract(limited_, options);
    const std::string messages = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, c.kept ? host::kExitUsageOrIo : host::kExitSuccess) << c.what;
    EXPECT_EQ(ReadBack(out.Path(), "big.bin"), c.before) << c.what;
    const std::string summary =
        std::string(": 2 files written, 6000 bytes, 0 renamed, 0 replaced, ") +
        (c.kept ? "0 unchanged, 1 skipped" : "1 unchanged, 0 skipped") + ", 0 failed, ";
    EXPECT_NE(messages.find(summary), std::string::npos) << c.what << ": " << messages;
    EXPECT_EQ(messages.find("kept 1 file that was there before") != std::string::npos,
              c.kept)
        << c.what << ": " << messages;
  }
}

TEST_F(ExtractSpansTest, CatWritesTheSpansInOrder) {
  const std::string archive = Write(built_.bytes);
  const std::string output = testing_support::WriteTempFile({});
  int status = -1;
  {
    testing_support::StdoutToFile to_file(output);
    status = host::CatEntry(limited_, archive, "big.bin", kSpanBytes);
  }
  EXPECT_EQ(status, host::kExitSuccess);
  EXPECT_EQ(ReadBack(output), big_);
  std::filesystem::remove(output);
}

}  // namespace
