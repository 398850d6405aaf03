// cat ARCHIVE ENTRY: one entry's bytes on standard output; a name that several entries share
// writes the first and says how to reach the others.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "psarc/format.h"
#include "tests/support/stdout_to_reader.h"
#include "tests/tools/psarc-host/commands/extract_fixture.h"
#include "tools/archive_builder/archive_builder.h"
#include "tools/common/console/exit_status.h"
#include "tools/psarc-host/commands/commands.h"

namespace {

using testing_support::NamedFile;

class CatCommandTest : public testing_support::ExtractFixture {
 protected:
  struct Told {
    int status;
    std::string out;
    std::string err;
  };

  Told Cat(const std::string& archive, const std::string& entry) {
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    const int status = host::CatEntry(plugin_, archive, entry);
    const std::string err = ::testing::internal::GetCapturedStderr();
    return {status, ::testing::internal::GetCapturedStdout(), err};
  }

  static archive_builder::Bytes Text(const std::string& text) {
    return archive_builder::Bytes(text.begin(), text.end());
  }
};

TEST_F(CatCommandTest, SharedNameWritesTheFirstAndNamesTheOthers) {
  const std::string archive = ArchiveOf({{"a.txt", Text("one")},
                                         {"b.txt", Text("other")},
                                         {"a.txt", Text("two")},
                                         {"a.txt", Text("three")}});
  struct Case {
    std::string entry;
    std::string out;
    std::string err;  // after "psarc-host: ARCHIVE: "; empty: nothing told
  };
  const Case cases[] = {
      {"a.txt", "one", "\"a.txt\" names more than one entry: wrote the first, #1; give #3, #4 for the others\n"},
      {"./a.txt", "one", "\"./a.txt\" names more than one entry: wrote the first, #1; give #3, #4 for the others\n"},
      {"#3", "two", ""},
      {"#4", "three", ""},
      {"b.txt", "other", ""},
  };
  for (const Case& c : cases) {
    const Told told = Cat(archive, c.entry);
    EXPECT_EQ(told.status, host::kExitSuccess) << c.entry;
    EXPECT_EQ(told.out, c.out) << c.entry;
    EXPECT_EQ(told.err, c.err.empty() ? "" : "psarc-host: " + archive + ": " + c.err) << c.entry;
  }
}

// An entry of 2 GiB or more cannot go to the plug-in whole, but the block-length table gives its
// blocks: cat streams it span by span. The blocks are one zlib block of zeros repeated, a few
// megabytes of archive; what cat writes is counted and compared as it comes, never kept.
TEST_F(CatCommandTest, EntryOfTwoGibibytesWhoseBlocksTheTableGivesIsStreamedInSpans) {
  const std::uint64_t size = psarc::kMaxEntrySize + 1;
  const archive_builder::Bytes zeros(archive_builder::kBlockSize, 0);
  const archive_builder::EntrySpec big{
      size, std::vector<archive_builder::StoredBlock>(
                static_cast<std::size_t>(size / archive_builder::kBlockSize),
                archive_builder::ZlibBlock(zeros))};
  archives_.push_back(testing_support::WriteTempFile(
      archive_builder::BuildArchive(
          {archive_builder::EntryOf(Text("big.bin\n"), archive_builder::Storage::kZlib), big})
          .bytes));
  std::uint64_t received = 0;
  std::uint64_t other_than_zero = 0;  // pieces holding a byte that is not zero
  int status = -1;
  ::testing::internal::CaptureStderr();
  {
    testing_support::StdoutToReader reader([&](const std::uint8_t* bytes, std::size_t length) {
      received += length;
      if (std::memcmp(bytes, zeros.data(), length) != 0) ++other_than_zero;
    });
    status = host::CatEntry(plugin_, archives_.back(), "big.bin");
  }
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(status, host::kExitSuccess) << err;
  EXPECT_EQ(err, "");
  EXPECT_EQ(received, size);
  EXPECT_EQ(other_than_zero, 0u);
}

}  // namespace
