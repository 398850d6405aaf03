// What psarc-host says when it cannot take an archive or an entry: the reason, from the header
// or from the system, and the exit status that goes with it.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/temp_file.h"
#include "tests/tools/psarc-host/commands/extract_fixture.h"
#include "tools/archive_builder/archive_builder.h"
#include "tools/psarc-host/archive/plugin_module.h"
#include "tools/psarc-host/commands/commands.h"
#include "tools/psarc-host/console/exit_status.h"
#include "tools/psarc-host/system/system_error.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <cerrno>
#endif

namespace {

using archive_builder::Bytes;

// Writes the value most significant byte first, overwriting four bytes in place: 4096 at offset 24
// becomes 00 00 10 00 in bytes 24 to 27. Indexing is unchecked, so the buffer must already reach
// at + 4.
void PutBe32(Bytes* bytes, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) (*bytes)[at + i] = static_cast<std::uint8_t>(value >> (24 - 8 * i));
}

// The starting point for the damaged archives below: one named entry of 100 bytes. A case then
// spoils a single property, so the message it gets can only come from that property.
Bytes SoundArchive() {
  return archive_builder::BuildNamedArchive({{"a.txt", archive_builder::PatternBytes(100, 1)}}).bytes;
}

// Runs the host's commands in-process against archives written to temporary files, and hands back
// the exit status together with everything printed to standard error. The plug-in the commands
// need and the list of written archives come from the base fixture.
class ArchiveMessagesTest : public testing_support::ExtractFixture {
 protected:
  // Records the path in the fixture's list and returns a copy of it, so a path already handed out
  // stays valid when a later call makes the list grow.
  std::string Write(const Bytes& bytes) {
    archives_.push_back(testing_support::WriteTempFile(bytes));
    return archives_.back();
  }

  // Runs `command`, returning its exit status and what it wrote to standard error.
  static int Run(const std::function<int()>& command, std::string* messages) {
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    // Both captures have to be ended before returning, since gtest allows one capture per stream
    // at a time and a test may call this repeatedly. Standard output is captured only to be
    // dropped.
    const int status = command();
    *messages = ::testing::internal::GetCapturedStderr();
    ::testing::internal::GetCapturedStdout();
    return status;
  }

  // Listing takes nothing but the archive's path, which makes it the shortest way to have a header
  // judged.
  int List(const std::string& archive, std::string* messages) {
    host::ListOptions options;
    options.archive = archive;
    return Run([&] { return host::RunList(plugin_, options); }, messages);
  }

};

// One damaged archive with the answer expected for it. The label becomes part of the test's name,
// so it must be unique and hold only letters, digits or underscores.
struct UnreadableCase {
  const char* label;
  // A function rather than ready bytes, so the archive is built when its test runs and not while
  // the cases are being registered.
  std::function<Bytes()> bytes;
  const char* message;  // after "psarc-host: ARCHIVE: "
  int status;
};

// The parameter interface is mixed in separately because the fixture already brings in gtest's
// Test base; TestWithParam would bring in a second one.
class UnreadableArchiveTest : public ArchiveMessagesTest,
                              public ::testing::WithParamInterface<UnreadableCase> {};

TEST_P(UnreadableArchiveTest, IsExplainedFromItsHeader) {
  const UnreadableCase& c = GetParam();
  const std::string archive = Write(c.bytes());
  std::string messages;
  EXPECT_EQ(List(archive, &messages), c.status);
  // The whole of standard error is compared, so an extra line or a second message fails the case
  // too.
  EXPECT_EQ(messages, "psarc-host: " + archive + ": " + c.message + "\n");
}

INSTANTIATE_TEST_SUITE_P(
    Headers, UnreadableArchiveTest,
    ::testing::Values(
        UnreadableCase{"Text",
                       [] {
                         // These 40 characters exceed the 32 bytes of a header, so the wrong
                         // opening letters decide the answer and not the length.
                         const std::string text = "plain text, long enough to hold a header";
                         return Bytes(text.begin(), text.end());
                       },
                       "not a PSARC file (it does not begin with \"PSAR\")", host::kExitNotRecognised},
        UnreadableCase{"ShorterThanAHeader",
                       [] {
                         Bytes bytes = SoundArchive();
                         // The bytes that remain still begin with the right four letters, so only
                         // the length, 20 against 32, can be the complaint.
                         bytes.resize(20);
                         return bytes;
                       },
                       "not a PSARC file (20 bytes, less than a header's 32)",
                       host::kExitNotRecognised},
        UnreadableCase{"LzmaBlocks",
                       [] {
                         Bytes bytes = SoundArchive();
                         // The compression's name is the four letters at offset 8. The blocks
                         // themselves stay zlib, so the refusal rests on the header alone.
                         std::copy_n("lzma", 4, bytes.begin() + 8);
                         return bytes;
                       },
                       "a PSARC archive with lzma blocks; the plug-in reads zlib blocks only",
                       host::kExitNotRecognised},
        UnreadableCase{"UnprintableCompression",
                       [] {
                         Bytes bytes = SoundArchive();
                         // Byte 9 is the second letter of "zlib". The message must show it
                         // escaped, as a backslash followed by x01, and not send the raw control
                         // byte to the console.
                         bytes[9] = 0x01;
                         return bytes;
                       },
                       "a PSARC archive with z\\x01ib blocks; the plug-in reads zlib blocks only",
                       host::kExitNotRecognised},
        UnreadableCase{"SmallBlocks",
                       [] {
                         Bytes bytes = SoundArchive();
                         // The block size is the big-endian word at offset 24.
                         PutBe32(&bytes, 24, 4096);
                         return bytes;
                       },
                       "a PSARC archive with blocks of 4096 bytes; the plug-in reads blocks of "
                       "65536 bytes only",
                       host::kExitNotRecognised},
        UnreadableCase{"TocEntriesOf31Bytes",
                       [] {
                         Bytes bytes = SoundArchive();
                         // The size of one table entry is the word at offset 16; 31 is one more
                         // than the 30 bytes that are read.
                         PutBe32(&bytes, 16, 31);
                         return bytes;
                       },
                       "a PSARC archive with table-of-contents entries of 31 bytes; the plug-in "
                       "reads entries of 30 bytes only",
                       host::kExitNotRecognised},
        UnreadableCase{"EncryptedToc",
                       [] {
                         Bytes bytes = SoundArchive();
                         // The archive flags are the word at offset 28. This archive is recognised
                         // as a PSARC but cannot be listed, hence an exit status different from
                         // the cases above.
                         PutBe32(&bytes, 28, 4);
                         return bytes;
                       },
                       "cannot list: its table of contents is encrypted (archive flag 4): it "
                       "cannot be read without the key of the program that wrote it",
                       host::kExitCannotRead}),
    [](const ::testing::TestParamInfo<UnreadableCase>& info) { return info.param.label; });

TEST_F(ArchiveMessagesTest, MissingArchiveGivesTheSystemsReason) {
  // The empty file makes the base name unique; with the suffix added, the path names nothing.
  const std::string archive = Write({}) + ".missing";
  std::string messages;
  EXPECT_EQ(List(archive, &messages), host::kExitUsageOrIo);
#if defined(_WIN32)
  const std::string reason = host::SystemReason(ERROR_FILE_NOT_FOUND);
#else
  const std::string reason = host::SystemReason(ENOENT);
#endif
  EXPECT_EQ(messages, "psarc-host: cannot open " + archive + ": " + reason + "\n");
}

TEST_F(ArchiveMessagesTest, FolderGivenAsTheArchiveIsSaidToBeOne) {
  const std::string folder = Write({}) + ".d";
  std::filesystem::create_directory(folder);
  std::string messages;
  const int status = List(folder, &messages);
  // Removed ahead of the checks, which need only the status and the text already captured.
  std::filesystem::remove(folder);
  EXPECT_EQ(status, host::kExitUsageOrIo);
  EXPECT_EQ(messages, "psarc-host: " + folder + ": a folder, not an archive\n");
}

TEST_F(ArchiveMessagesTest, ImpossibleOutputFolderGivesTheSystemsReason) {
  const std::string archive = Write(SoundArchive());
  const std::string file = Write({});
  // The parent of this path is a regular file, so no folder can be made there. The archive is
  // sound, which leaves the folder as the only thing to complain of.
  const std::string folder = file + "/out";
  host::ExtractOptions options;
  options.archive = archive;
  options.folder = folder;
  std::string messages;
  EXPECT_EQ(Run([&] { return host::RunExtract(plugin_, options); }, &messages),
            host::kExitUsageOrIo);
#if defined(_WIN32)
  const std::string reason = host::SystemReason(ERROR_PATH_NOT_FOUND);
#else
  const std::string reason = host::SystemReason(ENOTDIR);
#endif
  EXPECT_EQ(messages, "psarc-host: " + archive + ": cannot use the output folder " + folder + ": " +
                          reason + "\n");
}

// The plug-in sizes what it hands over with a signed 32-bit count. An entry past that whose
// blocks the table does not give cannot be cut into runs: it is refused by name, not taken for a
// lack of memory.
TEST_F(ArchiveMessagesTest, EntryOf2GiBThatCannotBeCutIntoRunsIsRefusedByName) {
  // The first entry lists the names of those after it, one to a line. It counts as entry 0, which
  // makes big.bin entry #2 in the messages.
  const std::string names = "small.txt\nbig.bin\n";
  const Bytes small = archive_builder::PatternBytes(100, 1);
  // 2147483648 bytes, one more than a signed 32-bit count can hold. At 65536 bytes a block that
  // takes 32768 blocks, but the entry is given a single one, so the file on disk stays tiny.
  const std::uint64_t big = std::uint64_t{1} << 31;
  const std::string archive = Write(
      archive_builder::BuildArchive({archive_builder::EntryOf(Bytes(names.begin(), names.end()),
                                              archive_builder::Storage::kZlib),
                             archive_builder::EntryOf(small, archive_builder::Storage::kZlib),
                             {big, {archive_builder::ZlibBlock(archive_builder::PatternBytes(100, 2))}}})
          .bytes);
  const std::string why = std::to_string(big) +
                          " bytes over blocks the archive's block-length table does not give as "
                          "listed: too large to hand over whole (2 GiB - 1 bytes at most)\n";
  const std::string expected = "psarc-host: " + archive + ": entry #2 \"big.bin\": " + why;
  const std::string folder = archive + ".out";
  host::ExtractOptions extract;
  extract.archive = archive;
  extract.folder = folder;
  extract.quiet = true;
  std::string messages;
  EXPECT_EQ(Run([&] { return host::RunExtract(plugin_, extract); }, &messages),
            host::kExitCannotRead);
  EXPECT_EQ(messages, expected);
  // The refusal of big.bin fails the run as a whole, yet the entry before it has still been
  // written out.
  EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(folder) / "small.txt"));
  std::filesystem::remove_all(folder);

  host::ExtractOptions test = extract;
  test.mode = host::ExtractMode::kTest;
  EXPECT_EQ(Run([&] { return host::RunExtract(plugin_, test); }, &messages),
            host::kExitCannotRead);
  EXPECT_EQ(messages, expected);

  EXPECT_EQ(Run([&] { return host::RunCat(plugin_, archive, "big.bin"); }, &messages),
            host::kExitCannotRead);
  // Here the entry was asked for by name, so the message gives that name without number or quotes;
  // the reason is the same.
  EXPECT_EQ(messages, "psarc-host: " + archive + ": entry big.bin: " + why);
}

}  // namespace
