// What psarc-host says when it cannot take an archive or an entry: the reason, from the header
// or from the system, and the exit status that goes with it.

#include <gtest/gtest.h>

#include <filesystem>
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "psarc/format.h"
#include "tests/support/temp_file.h"
#include "tests/tools/psarc-host/commands/extract_fixture.h"
#include "tools/archive_builder/archive_builder.h"
#include "tools/common/archive/plugin_module.h"
#include "tools/common/console/exit_status.h"
#include "tools/common/system/system_error.h"
#include "tools/psarc-host/commands/commands.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <cerrno>
#endif

namespace {

// Used where a test needs blocks of exactly the size the plug-in takes, so that an entry of
// several blocks and spans measured in whole blocks come out even.
constexpr std::uint32_t kBlock = psarc::kAcceptedBlockSize;

using archive_builder::Bytes;
using testing_support::Lines;

// Stores the value most significant byte first, the byte order in which the tests patch header and
// table fields: the shifts are 24, 16, 8 and 0, so 4096 becomes 00 00 10 00. There is no bounds
// check, so `at` + 4 must not pass the end of `bytes`. All four bytes are replaced, whatever the
// field held.
void PutBe32(Bytes* bytes, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) (*bytes)[at + i] = static_cast<std::uint8_t>(value >> (24 - 8 * i));
}

// A well-formed archive of one 100-byte file. The header cases below each start from a fresh copy
// and spoil one thing, so that the message can be traced to that one change.
Bytes SoundArchive() {
  return archive_builder::BuildNamedArchive({{"a.txt", archive_builder::PatternBytes(100, 1)}}).bytes;
}

// Runs the commands as function calls inside the test process, with the plug-in module and the
// list of written archives taken from the base fixture. Each helper hands back the exit status and
// gives one captured stream through a pointer, so that a test can check status and wording
// together.
class ArchiveMessagesTest : public testing_support::ExtractFixture {
 protected:
  // Returns the path by value: a reference into the vector could dangle once a later call makes it
  // grow. Write({}) gives an empty file, whose path some tests use as the base for the name of
  // something beside it.
  std::string Write(const Bytes& bytes) {
    archives_.push_back(testing_support::WriteTempFile(bytes));
    return archives_.back();
  }

  // Runs `command`, returning its exit status and what it wrote to standard error.
  static int Run(const std::function<int()>& command, std::string* messages) {
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    // GoogleTest allows one capture of a stream at a time, so both must be ended before the next
    // run, and a command passed in here must not call Run itself. What goes to standard output is
    // captured just to be dropped.
    const int status = command();
    *messages = ::testing::internal::GetCapturedStderr();
    ::testing::internal::GetCapturedStdout();
    // `messages` is overwritten rather than appended to, so a test can pass the same string to one
    // run after another and still see the last run's lines alone.
    return status;
  }

  int List(const std::string& archive, std::string* messages) {
    host::ListOptions options;
    options.archive = archive;
    return Run([&] { return host::RunList(plugin_, options); }, messages);
  }

  // Decodes the entries without an output folder. With one job the entries are taken one after
  // another, which the cut-short test relies on when it matches the lines by position.
  int Test(const std::string& archive, std::string* messages) {
    host::ExtractOptions options;
    options.mode = host::ExtractMode::kTest;
    options.archive = archive;
    options.jobs = 1;
    return Run([&] { return host::RunExtract(plugin_, options); }, messages);
  }

  // What info prints on standard output, and its status.
  int Info(const std::string& archive, std::string* facts) {
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    // The reverse of Run: here standard output is what the caller gets, and standard error is
    // dropped.
    const int status = host::RunArchiveInfo(plugin_, archive);
    ::testing::internal::GetCapturedStderr();
    *facts = ::testing::internal::GetCapturedStdout();
    return status;
  }
};

// One spoiled archive and what list must say of it. The bytes come from a function, so that each
// archive is built when its own case runs and not while the cases are being registered.
struct UnreadableCase {
  // Becomes the end of the test's name, so it must be unique among the cases and hold letters,
  // digits and underscores only, as GoogleTest requires.
  const char* label;
  std::function<Bytes()> bytes;
  const char* message;  // after "psarc-host: ARCHIVE: "
  // Tells apart a file the plug-in does not take at all, kExitNotRecognised, from an archive that
  // is recognised but whose contents cannot be had, kExitCannotRead.
  int status;
};

class UnreadableArchiveTest : public ArchiveMessagesTest,
                              public ::testing::WithParamInterface<UnreadableCase> {};

TEST_P(UnreadableArchiveTest, IsExplainedFromItsHeader) {
  const UnreadableCase& c = GetParam();
  const std::string archive = Write(c.bytes());
  std::string messages;
  EXPECT_EQ(List(archive, &messages), c.status);
  // The whole of standard error is compared, final newline included, so an extra line from the
  // command fails the case as much as a wrong reason does.
  EXPECT_EQ(messages, "psarc-host: " + archive + ": " + c.message + "\n");
}

INSTANTIATE_TEST_SUITE_P(
    Headers, UnreadableArchiveTest,
    ::testing::Values(
        UnreadableCase{"Text",
                       [] {
                         // The text has 40 characters, more than a header's 32, so that the first
                         // four bytes decide the message and not the length.
                         const std::string text = "plain text, long enough to hold a header";
                         return Bytes(text.begin(), text.end());
                       },
                       "not a PSARC file (it does not begin with \"PSAR\")", host::kExitNotRecognised},
        UnreadableCase{"ShorterThanAHeader",
                       [] {
                         Bytes bytes = SoundArchive();
                         // The first four bytes are still those of an archive, yet the length is
                         // what gets reported: a header that is not all there is not judged by its
                         // beginning.
                         bytes.resize(20);
                         return bytes;
                       },
                       "not a PSARC file (20 bytes, less than a header's 32)",
                       host::kExitNotRecognised},
        // A file that begins like an archive but holds less than a header is none.
        UnreadableCase{"ThirtyOneBytesThatBeginAsAnArchive",
                       [] {
                         Bytes bytes = SoundArchive();
                         // One byte less than a header, the longest file that must still be
                         // refused for its length.
                         bytes.resize(31);
                         return bytes;
                       },
                       "not a PSARC file (31 bytes, less than a header's 32)",
                       host::kExitNotRecognised},
        UnreadableCase{"Empty", [] { return Bytes(); },
                       "not a PSARC file (0 bytes, less than a header's 32)",
                       host::kExitNotRecognised},
        UnreadableCase{"LzmaBlocks",
                       [] {
                         Bytes bytes = SoundArchive();
                         // Overwrites the four letters of the compression name in the header.
                         // Copying exactly four leaves out the literal's closing zero, which would
                         // otherwise spill into the field that follows.
                         std::copy_n("lzma", 4, bytes.begin() + 8);
                         return bytes;
                       },
                       "a PSARC archive with lzma blocks; the plug-in reads zlib blocks only",
                       host::kExitNotRecognised},
        UnreadableCase{"UnprintableCompression",
                       [] {
                         Bytes bytes = SoundArchive();
                         // Replaces the second letter of "zlib". The message must show the byte as
                         // the four characters \x01, so that a control byte from a file does not
                         // reach the terminal raw.
                         bytes[psarc::kCompressionOffset + 1] = 0x01;
                         return bytes;
                       },
                       "a PSARC archive with z\\x01ib blocks; the plug-in reads zlib blocks only",
                       host::kExitNotRecognised},
        UnreadableCase{"SmallBlocks",
                       [] {
                         Bytes bytes = SoundArchive();
                         // The size quoted in the message is read back from this field; the blocks
                         // themselves are left as they were built, since the header alone is
                         // enough to refuse the archive.
                         PutBe32(&bytes, psarc::kBlockSizeOffset, 4096);
                         return bytes;
                       },
                       "a PSARC archive with blocks of 4096 bytes; the plug-in reads blocks of "
                       "65536 bytes only",
                       host::kExitNotRecognised},
        UnreadableCase{"TocEntriesOf31Bytes",
                       [] {
                         Bytes bytes = SoundArchive();
                         // One more than the accepted 30. Reading records at the wrong stride
                         // would give nonsense for each one after the first, so the archive is
                         // refused rather than listed.
                         PutBe32(&bytes, psarc::kTocEntrySizeOffset, 31);
                         return bytes;
                       },
                       "a PSARC archive with table-of-contents entries of 31 bytes; the plug-in "
                       "reads entries of 30 bytes only",
                       host::kExitNotRecognised},
        UnreadableCase{"EncryptedToc",
                       [] {
                         Bytes bytes = SoundArchive();
                         // The table itself is left in the clear; the flag alone must stop the
                         // listing. This is the one case here with kExitCannotRead: the format is
                         // known, but the names and offsets are out of reach.
                         PutBe32(&bytes, psarc::kArchiveFlagsOffset,
                                 psarc::kArchiveFlagEncryptedToc);
                         return bytes;
                       },
                       "cannot list: its table of contents is encrypted (archive flag 4): it "
                       "cannot be read without the key of the program that wrote it",
                       host::kExitCannotRead}),
    [](const ::testing::TestParamInfo<UnreadableCase>& info) { return info.param.label; });

TEST_F(ArchiveMessagesTest, MissingArchiveGivesTheSystemsReason) {
  // The empty file exists, but the name with the suffix added does not, so opening it must fail.
  const std::string archive = Write({}) + ".missing";
  std::string messages;
  EXPECT_EQ(List(archive, &messages), host::kExitUsageOrIo);
#if defined(_WIN32)
  // The wording belongs to the system and can differ between machines, so the expected text is
  // made from the error code by the same function and not written out here.
  const std::string reason = host::SystemReason(ERROR_FILE_NOT_FOUND);
#else
  const std::string reason = host::SystemReason(ENOENT);
#endif
  EXPECT_EQ(messages, "psarc-host: cannot open " + archive + ": " + reason + "\n");
}

TEST_F(ArchiveMessagesTest, FolderGivenAsTheArchiveIsSaidToBeOne) {
  const std::string folder = Write({}) + ".d";
  // A real folder must stand at the path, or the test would get the message for a file that is not
  // there.
  std::filesystem::create_directory(folder);
  std::string messages;
  const int status = List(folder, &messages);
  // The run is over and its results are held in variables, so the folder can go before they are
  // checked.
  std::filesystem::remove(folder);
  EXPECT_EQ(status, host::kExitUsageOrIo);
  EXPECT_EQ(messages, "psarc-host: " + folder + ": a folder, not an archive\n");
}

TEST_F(ArchiveMessagesTest, ImpossibleOutputFolderGivesTheSystemsReason) {
  const std::string archive = Write(SoundArchive());
  const std::string file = Write({});
  // A path below a regular file cannot be made into a folder, whatever rights the user running the
  // test has. Windows and POSIX systems name this failure differently, hence the two codes below.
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
// blocks the table does not give cannot be cut into spans: it is refused by name, not taken for a
// lack of memory.
TEST_F(ArchiveMessagesTest, EntryOf2GiBThatCannotBeCutIntoSpansIsRefusedByName) {
  // BuildArchive takes the list of names as entry 0, one name to a line, while BuildNamedArchive
  // is given names and contents. The files are therefore #1 and #2, in the order of these lines.
  const std::string names = "small.txt\nbig.bin\n";
  const Bytes small = archive_builder::PatternBytes(100, 1);
  // The smallest size past the limit: 2 GiB, one byte more than the 2 GiB - 1 that the message
  // allows.
  const std::uint64_t big = psarc::kMaxEntrySize + 1;
  // big.bin claims 2 GiB but brings a single block of 100 bytes. At 65536 bytes a block it would
  // need 32768 of them, so the lengths in the table cannot add up to the entry, and the archive
  // stays tiny on disk.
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
  // Leaves out the closing summary line, so that standard error can be compared with the one
  // expected message.
  extract.quiet = true;
  std::string messages;
  EXPECT_EQ(Run([&] { return host::RunExtract(plugin_, extract); }, &messages),
            host::kExitCannotRead);
  EXPECT_EQ(messages, expected);
  // One refused entry must not cost the others: the small file is written although the run ends
  // with kExitCannotRead.
  EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(folder) / "small.txt"));
  std::filesystem::remove_all(folder);

  host::ExtractOptions test = extract;
  test.mode = host::ExtractMode::kTest;
  EXPECT_EQ(Run([&] { return host::RunExtract(plugin_, test); }, &messages),
            host::kExitCannotRead);
  EXPECT_EQ(messages, expected);

  // cat is told the entry by name and repeats it without number or quotes, so the beginning of the
  // line differs while the reason is the same text.
  EXPECT_EQ(Run([&] { return host::CatEntry(plugin_, archive, "big.bin"); }, &messages),
            host::kExitCannotRead);
  EXPECT_EQ(messages, "psarc-host: " + archive + ": entry big.bin: " + why);
}

// An archive cut at a table of lengths: past its table of contents each command says how far
// the entries reach and which cannot be read; within it, that the table is cut short.
TEST_F(ArchiveMessagesTest, ArchiveCutShortSaysWhatTheEntriesNeed) {
  const archive_builder::BuiltArchive built = archive_builder::BuildNamedArchive(
      {{"a.bin", archive_builder::NoiseBytes(3000, 1)},
       {"b.bin", archive_builder::NoiseBytes(3000, 2)},
       {"c.bin", archive_builder::NoiseBytes(3000, 3)}});
  // The offset just past an entry's stored bytes. Index 0 is the list of names and 1 to 3 are the
  // files, the same numbers the messages use.
  const auto end_of = [&](std::size_t i) {
    return built.entries[i].data_offset + built.entries[i].stored_size;
  };
  const std::uint64_t whole = end_of(3);
  const std::uint64_t toc_length = psarc::ReadBe32(built.bytes.data() + psarc::kTocLengthOffset);
  // The cuts below assume that the file ends with c.bin's last byte; anything after it would make
  // whole - 1 cut no entry at all.
  ASSERT_EQ(whole, built.bytes.size());
  // The cuts leave 3, 3, 2, 1 and 1 entries unreadable: right after the names, one byte before
  // a.bin ends, exactly where it ends, ten bytes into c.bin, and one byte before the end. The list
  // of names is whole in each, so the entries can still be named.
  const std::uint64_t lengths[] = {end_of(0), end_of(1) - 1, end_of(1), end_of(2) + 10, whole - 1};
  for (const std::uint64_t length : lengths) {
    SCOPED_TRACE(length);
    const std::string archive =
        Write(Bytes(built.bytes.begin(), built.bytes.begin() + static_cast<std::ptrdiff_t>(length)));
    std::size_t unreadable = 0;
    // An entry that ends exactly at the cut is complete, hence > and not >=.
    for (std::size_t i = 1; i <= 3; ++i) unreadable += end_of(i) > length;
    const std::string cut_short = "cut short: the entries need " + std::to_string(whole) +
                                  " bytes, the file has " + std::to_string(length) + " (" +
                                  std::to_string(unreadable) +
                                  (unreadable == 1 ? " entry cannot" : " entries cannot") + " be read)";
    std::string messages;
    EXPECT_EQ(List(archive, &messages), host::kExitCannotRead);
    EXPECT_EQ(messages, "psarc-host: " + archive + ": " + cut_short + "\n");

    std::string facts;
    EXPECT_EQ(Info(archive, &facts), host::kExitCannotRead);
    EXPECT_NE(facts.find("\nfile size: " + std::to_string(length) + " bytes\n"), std::string::npos)
        << facts;
    EXPECT_NE(facts.find("\n" + cut_short + "\n"), std::string::npos) << facts;

    EXPECT_EQ(Test(archive, &messages), host::kExitCannotRead);
    const std::vector<std::string> told = Lines(messages);
    // One line for each unreadable entry and one more after them, which is not compared. This must
    // be an ASSERT, since the loop below indexes the lines.
    ASSERT_EQ(told.size(), unreadable + 1) << messages;
    for (std::size_t i = 4 - unreadable, line = 0; i <= 3; ++i, ++line) {
      EXPECT_EQ(told[line], "psarc-host: " + archive + ": entry #" + std::to_string(i) + " \"" +
                                std::string(1, static_cast<char>('a' + i - 1)) +
                                ".bin\": its stored bytes end at " + std::to_string(end_of(i)) +
                                ", past the file's end at " + std::to_string(length));
    }
  }
  // The cuts fall inside the table: a header with nothing after it, 8 bytes of the first 30-byte
  // record, and one byte less than the stated length. With no full table there are no entries to
  // count, so the message speaks of the table instead.
  for (const std::uint64_t length : {std::uint64_t{32}, std::uint64_t{40}, toc_length - 1}) {
    SCOPED_TRACE(length);
    const std::string archive =
        Write(Bytes(built.bytes.begin(), built.bytes.begin() + static_cast<std::ptrdiff_t>(length)));
    std::string messages;
    EXPECT_EQ(List(archive, &messages), host::kExitCannotRead);
    EXPECT_EQ(messages, "psarc-host: " + archive +
                            ": cannot list: its table of contents is cut short (toc_length " +
                            std::to_string(toc_length) + ", the file has " +
                            std::to_string(length) + " bytes)\n");
  }
  // The whole archive: nothing is wrong.
  std::string messages;
  EXPECT_EQ(List(Write(built.bytes), &messages), host::kExitSuccess);
  EXPECT_EQ(messages, "");
}

// An entry whose blocks lie within the file but do not decode is damaged, not cut short.
TEST_F(ArchiveMessagesTest, DamagedEntryIsSaidToBeDamaged) {
  archive_builder::BuiltArchive built = archive_builder::BuildNamedArchive(
      {{"a.txt", archive_builder::PatternBytes(5000, 1)}, {"b.txt", archive_builder::PatternBytes(5000, 2)}});
  // Changes one byte inside the second file's only block, 5000 bytes being less than a block
  // holds. No length or offset changes, so list still succeeds and the damage shows when the data
  // is decoded.
  built.bytes[built.entries[2].data_offset + 20] ^= 0x55;
  const std::string archive = Write(built.bytes);
  std::string messages;
  EXPECT_EQ(List(archive, &messages), host::kExitSuccess);
  EXPECT_EQ(messages, "");
  EXPECT_EQ(Test(archive, &messages), host::kExitCannotRead);
  // Just the first line is compared, because this run is not quiet and more may follow the entry's
  // message.
  EXPECT_EQ(Lines(messages).front(),
            "psarc-host: " + archive + ": entry #2 \"b.txt\": its data is damaged (block 0 does not decode)");
  EXPECT_EQ(Run([&] { return host::CatEntry(plugin_, archive, "b.txt"); }, &messages),
            host::kExitCannotRead);
  EXPECT_EQ(messages, "psarc-host: " + archive + ": entry b.txt: its data is damaged (block 0 does not decode)\n");
}

// An entry whose first block, or whose last, lies past the block-length table has blocks the
// archive gives no lengths for: no block of it is to blame, the table does not reach it.
TEST_F(ArchiveMessagesTest, EntryWhoseBlocksRunPastTheBlockLengthTableIsSaidToBeSo) {
  struct Case {
    const char* what;
    bool toc_length_counts_header;
    std::size_t entry;              // 1: a.txt, of one block; 2: b.bin, of three
    // With 1000 the entry starts beyond the table. With 0 its first block is still in the table,
    // and of the three blocks it is the second and third that have no lengths.
    std::int64_t first_from_end;    // its first block, from the last block the archive has
  };
  const Case cases[] = {
      {"one block, far past", true, 1, 1000},
      {"three blocks, far past", true, 2, 1000},
      {"three blocks, the first of them the table's last", false, 2, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    archive_builder::ArchiveOptions layout;
    layout.toc_length_counts_header = c.toc_length_counts_header;
    archive_builder::BuiltArchive built = archive_builder::BuildNamedArchive(
        {{"a.txt", archive_builder::PatternBytes(500, 1)},
         {"b.bin", archive_builder::PatternBytes(2 * psarc::kAcceptedBlockSize + 10, 2)}},
        9, layout);
    // b.bin is stored last and takes three blocks, two full ones and one of 10 bytes, so its first
    // block plus 2 is the last index in the table.
    const std::uint32_t last_block = built.entries[2].first_block + 2;
    // Records follow the header, and record 0 belongs to the list of names, so the entry's number
    // serves as the index: entry 2 is at 32 + 2 * 30 = 92.
    const std::size_t toc_entry = psarc::kHeaderSize + c.entry * psarc::kAcceptedTocEntrySize;
    // The size and the data offset are left alone, so the index of the first block is the one
    // thing wrong with the record.
    PutBe32(&built.bytes, toc_entry + psarc::kTocFirstBlockOffset,
            static_cast<std::uint32_t>(last_block + c.first_from_end));
    const std::string archive = Write(built.bytes);
    const std::string name = c.entry == 1 ? "a.txt" : "b.bin";
    const std::string why = "its blocks run past the end of the block-length table";
    std::string messages;
    EXPECT_EQ(Test(archive, &messages), host::kExitCannotRead);
    EXPECT_EQ(Lines(messages).front(), "psarc-host: " + archive + ": entry #" +
                                           std::to_string(c.entry) + " \"" + name + "\": " + why);
    EXPECT_EQ(Run([&] { return host::CatEntry(plugin_, archive, name); }, &messages),
              host::kExitCannotRead);
    EXPECT_EQ(messages, "psarc-host: " + archive + ": entry " + name + ": " + why + "\n");
  }
}

// The block that does not decode is found by handing the plug-in the entry's blocks one by one,
// for an entry decoded whole, and for one of several spans as large entries are decoded.
TEST_F(ArchiveMessagesTest, DamagedEntryNamesTheBlockThatDoesNotDecode) {
  constexpr std::size_t kBlocks = 6;
  std::vector<archive_builder::StoredBlock> blocks;
  for (std::size_t k = 0; k < kBlocks; ++k) {
    // The blocks are made one by one and kept, because their stored sizes are needed later to find
    // where each lies in the archive.
    blocks.push_back(archive_builder::ZlibBlock(archive_builder::PatternBytes(kBlock, static_cast<std::uint32_t>(k + 1))));
  }
  const std::string names = "big.bin\n";
  for (const std::size_t damaged : {std::size_t{0}, std::size_t{2}, kBlocks - 1}) {
    SCOPED_TRACE(damaged);
    archive_builder::BuiltArchive built = archive_builder::BuildArchive(
        {archive_builder::EntryOf(Bytes(names.begin(), names.end()), archive_builder::Storage::kZlib),
         {kBlocks * kBlock, blocks}});
    // Adds up the stored sizes of the blocks before the damaged one to reach its start. The byte
    // changed is in the middle of its stored data, well away from its neighbours, so exactly one
    // block fails.
    std::uint64_t at = built.entries[1].data_offset;
    for (std::size_t k = 0; k < damaged; ++k) at += blocks[k].stored.size();
    built.bytes[at + blocks[damaged].stored.size() / 2] ^= 0x55;
    const std::string archive = Write(built.bytes);
    const std::string expected = "psarc-host: " + archive + ": entry #1 \"big.bin\": its data is damaged (block " +
                                 std::to_string(damaged) + " does not decode)";
    // The entry has 6 * 65536 = 393216 bytes. 16 MiB holds it in one piece, while spans of two
    // blocks cut it into three. Block 2 then opens the second span and block 5 closes the third,
    // yet the message must count from the start of the entry, not of the span.
    for (const std::uint64_t span_bytes : {std::uint64_t{16} << 20, std::uint64_t{2} * kBlock}) {
      SCOPED_TRACE(span_bytes);
      host::ExtractOptions options;
      options.mode = host::ExtractMode::kTest;
      options.archive = archive;
      options.span_bytes = span_bytes;
      std::string messages;
      EXPECT_EQ(Run([&] { return host::RunExtract(plugin_, options); }, &messages),
                host::kExitCannotRead);
      EXPECT_EQ(Lines(messages).front(), expected);
    }
  }
}

// The plug-in makes stored names safe before psarc-host sees them, and a record holds at most
// 255 bytes of one; each kind of change is told in one line, however many names it touched, each
// name with -v, and every one is counted as renamed.
TEST_F(ArchiveMessagesTest, NamesListedOtherwiseAreToldOnceForEachKindOfChange) {
  const std::string long_name(300, 'x');
  // The order here gives the entry numbers, 1 to 9, that the -v lines quote. ok.txt, #2, is the
  // control that must not be mentioned.
  const std::string archive = ArchiveOf({{"con.txt", archive_builder::PatternBytes(10, 1)},
                                         {"ok.txt", archive_builder::PatternBytes(10, 2)},
                                         {"../zz.txt", archive_builder::PatternBytes(10, 3)},
                                         {"/abs/a.txt", archive_builder::PatternBytes(10, 4)},
                                         {long_name, archive_builder::PatternBytes(10, 5)},
                                         {"/abs/b.txt", archive_builder::PatternBytes(10, 6)},
                                         {"/abs/c.txt", archive_builder::PatternBytes(10, 7)},
                                         {"C:/d.txt", archive_builder::PatternBytes(10, 8)},
                                         {"/../e.txt", archive_builder::PatternBytes(10, 9)}});
  const std::string prefix = "psarc-host: " + archive + ": ";
  const std::string cut(255, 'x');
  // Each line gives a count and the first name of its kind as the example. "/../e.txt" has both a
  // leading "/" and a "..", and goes under the last kind alone: the "/" count stays at 3 and the
  // ".." count at 1.
  const std::vector<std::string> kinds = {
      prefix + "3 names lost their leading \"/\", as \"/abs/a.txt\" became \"abs/a.txt\"",
      prefix + "1 name lost its drive, as \"C:/d.txt\" became \"d.txt\"",
      prefix + "1 name had \"..\" written as \"_\", as \"../zz.txt\" became \"_/zz.txt\"",
      prefix + "1 name that Windows opens as a device got a leading \"_\", as \"con.txt\" became \"_con.txt\"",
      prefix + "1 name was longer than the 255 bytes a listing holds and was cut, as a name of 300 "
               "bytes became \"" + cut + "\"",
      prefix + "1 name is written otherwise than stored, as \"/../e.txt\" became \"_/e.txt\""};
  // The -v lines for entries 8 and 9 are left out here and allowed for in the count of lines
  // further down.
  const std::vector<std::string> each = {
      prefix + "entry #1 \"_con.txt\": stored as \"con.txt\"",
      prefix + "entry #3 \"_/zz.txt\": stored as \"../zz.txt\"",
      prefix + "entry #4 \"abs/a.txt\": stored as \"/abs/a.txt\"",
      prefix + "entry #5 \"" + cut + "\": its stored name of 300 bytes is cut to the 255 bytes a listing holds",
      prefix + "entry #6 \"abs/b.txt\": stored as \"/abs/b.txt\"",
      prefix + "entry #7 \"abs/c.txt\": stored as \"/abs/c.txt\""};
  for (const bool verbose : {false, true}) {
    SCOPED_TRACE(verbose);
    // A new folder for each pass: files left from the first pass would spoil the "0 replaced" of
    // the second.
    testing_support::TempFolder out;
    host::ExtractOptions options;
    options.archive = archive;
    options.folder = out.Path();
    options.verbose = verbose;
    std::string messages;
    ASSERT_EQ(Run([&] { return host::RunExtract(plugin_, options); }, &messages),
              host::kExitSuccess);
    std::vector<std::string> told = Lines(messages);
    ASSERT_FALSE(told.empty());
    // Nine files of 10 bytes make 90, and all but ok.txt are renamed, which makes 8.
    EXPECT_NE(told.back().find(": 9 files written, 90 bytes, 8 renamed, 0 replaced, "), std::string::npos)
        << told.back();
    // The summary is checked above and is no name line, so it is taken off before the lines are
    // counted.
    told.pop_back();
    std::vector<std::string> wanted = kinds;
    // With -v the multiple kind says nothing of -v.
    wanted[0] += verbose ? "" : "; -v names each";
    if (verbose) wanted.insert(wanted.end(), each.begin(), each.end());
    std::sort(told.begin(), told.end());
    // Must come after the change to wanted[0], since sorting moves the lines and index 0 would
    // then be another kind.
    std::sort(wanted.begin(), wanted.end());
    for (const std::string& line : wanted) {
      EXPECT_NE(std::find(told.begin(), told.end(), line), told.end()) << line << "\nin\n" << messages;
    }
    // Besides these, only -v's lines for entries 8 and 9, and nothing "by the plug-in".
    EXPECT_EQ(told.size(), wanted.size() + (verbose ? 2 : 0)) << messages;
    EXPECT_EQ(messages.find("plug-in"), std::string::npos) << messages;
    EXPECT_EQ(messages.find("\"ok.txt\""), std::string::npos) << messages;
    // The new name must lead to the content stored under the old one.
    EXPECT_EQ(testing_support::ReadBack(out.Path(), "_con.txt"), archive_builder::PatternBytes(10, 1));
  }
}

// The bytes the entries need are those of the entry ending last, wherever its record stands.
TEST_F(ArchiveMessagesTest, ArchiveCutShortCountsTheEntryEndingLastWhereverItsRecordStands) {
  archive_builder::BuiltArchive built = archive_builder::BuildNamedArchive(
      {{"a.bin", archive_builder::NoiseBytes(3000, 1)},
       {"b.bin", archive_builder::NoiseBytes(3000, 2)},
       {"c.bin", archive_builder::NoiseBytes(3000, 3)}});
  const std::uint64_t whole = built.bytes.size();
  // Makes sure that record 3 ends last to begin with, or the swap would not put record 2 in its
  // place.
  ASSERT_EQ(built.entries[3].data_offset + built.entries[3].stored_size, whole);
  // Records 2 and 3 trade their first block, size and offset: record 2 now ends last.
  const std::size_t record_size = psarc::ReadBe32(built.bytes.data() + psarc::kTocEntrySizeOffset);
  const auto fields_of = [&](std::size_t record) {
    // Points at a record's first-block field. What stands before it stays with its record; the
    // swap takes everything from here to the record's end.
    return built.bytes.begin() + static_cast<std::ptrdiff_t>(psarc::kHeaderSize + record * record_size +
                                                             psarc::kTocFirstBlockOffset);
  };
  std::swap_ranges(fields_of(2),
                   fields_of(2) + static_cast<std::ptrdiff_t>(record_size - psarc::kTocFirstBlockOffset),
                   fields_of(3));
  // One byte less cuts the data that record 2 now points to, and no other. A check that took the
  // last record's end for the archive's would find the file long enough and report nothing.
  const std::uint64_t length = whole - 1;
  const std::string archive =
      Write(Bytes(built.bytes.begin(), built.bytes.begin() + static_cast<std::ptrdiff_t>(length)));
  std::string messages;
  EXPECT_EQ(List(archive, &messages), host::kExitCannotRead);
  EXPECT_EQ(messages, "psarc-host: " + archive + ": cut short: the entries need " +
                          std::to_string(whole) + " bytes, the file has " + std::to_string(length) +
                          " (1 entry cannot be read)\n");
}

}  // namespace
