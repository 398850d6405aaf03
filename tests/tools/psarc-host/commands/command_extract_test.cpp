// psarc-host's extract and test commands in this process, over the real plug-in module that
// sits beside the test program (the DLL under Wine), with archives built here.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "psarc/format.h"
#include "tests/support/device_name_cases.h"
#include "tests/support/temp_file.h"
#include "tests/tools/psarc-host/commands/extract_fixture.h"
#include "tools/archive_builder/archive_builder.h"
#include "tools/common/archive/plugin_module.h"
#include "tools/common/console/exit_status.h"
#include "tools/common/system/native_path.h"
#include "tools/psarc-host/commands/commands.h"

namespace {

// Builds archives with known contents, runs extract or test over them, then checks the exit status
// and the files read back against what went in. Entry 0 of a built archive is its list of names,
// so files[k] is entry k + 1; the tests that damage an entry or select one by number count on
// that. The fixture's own plug-in serves the ordinary cases, while the two tests about memory load
// a second module and hand it to host::RunExtract themselves. Sizes are given in units of kBlock
// where an entry has to run over several blocks.
constexpr std::uint32_t kBlock = psarc::kAcceptedBlockSize;

using archive_builder::Bytes;
using archive_builder::NamedFile;
using testing_support::ExtractFixture;
using testing_support::ReadBack;
using testing_support::TempFolder;
using testing_support::ContentsOfFolder;
using testing_support::ModuleBeside;

// Adds only the file name of the busy module, which differs by platform. ModuleBeside turns it
// into a path, and the tests that need the module load it into a PluginModule of their own, so
// plugin_ stays as the base fixture set it up.
class ExtractCommandTest : public ExtractFixture {
 protected:
#if defined(_WIN32)
  static constexpr const char* kBusyModuleName = "psarc_busy.dll";
#else
  static constexpr const char* kBusyModuleName = "psarc_busy.so";
#endif
};

// Forty files over the folders d0 to d3, ten in each, so that parallel jobs meet in the same
// folders. The index is also the seed and part of the size, so contents written under the wrong
// name show up in a comparison. TestDecodesOnlyWhatItsPatternsSelect relies on these names and on
// their order.
std::vector<NamedFile> ManyFiles() {
  std::vector<NamedFile> files;
  for (std::uint32_t i = 0; i < 40; ++i) {
    // Every fifth file runs past three blocks and the others stay small: file 3 has 100 + 991 * 3
    // = 3073 bytes, file 5 has 3 * kBlock + 85. The odd tail leaves a last block that is not full.
    const std::size_t size = i % 5 == 0 ? 3 * kBlock + 17 * i : 100 + 991 * i;
    files.push_back({"d" + std::to_string(i % 4) + "/f" + std::to_string(i) + ".bin",
                     // Noise only below a block: a whole block of it does not shrink.
                     size < kBlock && i % 3 == 0 ? archive_builder::NoiseBytes(size, i)
                                                : archive_builder::PatternBytes(size, i)});
  }
  return files;
}

// Both runs are held against the source bytes rather than against each other, so a fault that one
// job and eight share would still be seen.
TEST_F(ExtractCommandTest, OneJobAndManyThreadsGiveTheSameBytes) {
  const std::vector<NamedFile> files = ManyFiles();
  const std::string archive = ArchiveOf(files);
  TempFolder one;
  TempFolder many;
  ASSERT_EQ(Extract(archive, one.Path(), 1), host::kExitSuccess);
  ASSERT_EQ(Extract(archive, many.Path(), 8), host::kExitSuccess);
  for (const NamedFile& file : files) {
    EXPECT_EQ(ReadBack(one.Path(), file.name), file.contents) << file.name;
    EXPECT_EQ(ReadBack(many.Path(), file.name), file.contents) << file.name;
  }
}

// Whether the two names are one file is the file system's answer: both entries land either way.
TEST_F(ExtractCommandTest, EntriesCollidingByCaseAllLand) {
  const std::vector<NamedFile> files = {{"doc/Index.html", archive_builder::PatternBytes(300, 1)},
                                        {"doc/index.html", archive_builder::PatternBytes(400, 2)}};
  TempFolder out;
  ASSERT_EQ(Extract(ArchiveOf(files), out.Path()), host::kExitSuccess);
  // Compares contents without names, since the name the second file gets depends on the file
  // system. A multiset also counts the files: one overwritten by the other would leave a single
  // element.
  EXPECT_EQ(ContentsOfFolder(out.Path(), "doc"),
            (std::multiset<Bytes>{files[0].contents, files[1].contents}));
}

// Extracting x/y.txt needs a folder named x, so the later entry x cannot have that name as a file.
// It is written as "x (2)" and the extraction still counts as a success.
TEST_F(ExtractCommandTest, FileWhereAFolderOfAnEarlierEntryIsLandsBesideIt) {
  const std::vector<NamedFile> files = {{"x/y.txt", archive_builder::PatternBytes(300, 1)},
                                        {"x", archive_builder::PatternBytes(400, 2)}};
  TempFolder out;
  ASSERT_EQ(Extract(ArchiveOf(files), out.Path()), host::kExitSuccess);
  EXPECT_EQ(ReadBack(out.Path(), "x/y.txt"), files[0].contents);
  EXPECT_EQ(ReadBack(out.Path(), "x (2)"), files[1].contents);
}

// The first three names hold a character that Windows does not allow in a file name, and there it
// becomes an underscore. The colon matters most: left in place on NTFS, "ab:c" would name a stream
// of a file "ab" instead of a file. Elsewhere the names must land unchanged.
TEST_F(ExtractCommandTest, NamesTheFileSystemRefusesAreMappedAndLongPathsWork) {
  std::string long_name;
  // 252 bytes, near the plug-in's 255, and past 260 characters with the output folder.
  for (int i = 0; i < 4; ++i) long_name += std::string(60, static_cast<char>('a' + i)) + "/";
  long_name += "deep.txt";
  const std::vector<NamedFile> files = {{"q?.txt", archive_builder::PatternBytes(10, 1)},
                                        {"ab:c", archive_builder::PatternBytes(20, 2)},
                                        {"cr\r", archive_builder::PatternBytes(30, 3)},
                                        {long_name, archive_builder::PatternBytes(40, 4)}};
  TempFolder out;
  ASSERT_EQ(Extract(ArchiveOf(files), out.Path()), host::kExitSuccess);
  // Asked at run time, so the expected names follow the same answer that the host code gives about
  // the platform.
  const bool windows = host::FileNamesFollowWindowsRules();
  EXPECT_EQ(ReadBack(out.Path(), windows ? "q_.txt" : "q?.txt"), files[0].contents);
  EXPECT_EQ(ReadBack(out.Path(), windows ? "ab_c" : "ab:c"), files[1].contents);
  EXPECT_EQ(ReadBack(out.Path(), windows ? "cr_" : "cr\r"), files[2].contents);
  EXPECT_EQ(ReadBack(out.Path(), long_name), files[3].contents);
}

// Written as they stand, the reserved names would open a port or the console on Windows: each
// lands as a file under the listing's mark, and each look-alike under its own name.
TEST_F(ExtractCommandTest, NamesWindowsOpensAsDevicesLandAsMarkedFiles) {
  std::vector<NamedFile> files;
  std::vector<std::string> landed;
  std::uint32_t seed = 0;
  for (const testing_support::DeviceNameCase& c : testing_support::kDeviceNameCases) {
    files.push_back({std::string("d/") + c.component, archive_builder::PatternBytes(10, ++seed)});
    // The mark is expected on every platform, not just on Windows, so there is no platform check
    // here as there is for the mapped characters.
    landed.push_back(std::string("d/") + (c.reserved ? "_" : "") + c.component);
  }
  TempFolder out;
  ASSERT_EQ(Extract(ArchiveOf(files), out.Path()), host::kExitSuccess);
  std::multiset<Bytes> contents;
  for (std::size_t i = 0; i < files.size(); ++i) {
    EXPECT_EQ(ReadBack(out.Path(), landed[i]), files[i].contents) << landed[i];
    // Collected so that the folder as a whole can be compared below: a stray extra file in d, or
    // two entries landing on one name, fails even if each single read succeeds.
    contents.insert(files[i].contents);
  }
  EXPECT_TRUE(ContentsOfFolder(out.Path(), "d") == contents);
}

// An edited file is kept unless replacing it is asked for: with --skip-existing silently, with
// nobody to ask with status 1, and replaced only with --overwrite.
TEST_F(ExtractCommandTest, EarlierFilesThatDifferAreReplacedOnlyWithOverwrite) {
  const std::vector<NamedFile> files = {{"a.txt", archive_builder::PatternBytes(300, 1)}};
  const std::string archive = ArchiveOf(files);
  TempFolder out;
  const Bytes old = {'o', 'l', 'd'};
  std::ofstream(std::filesystem::u8path(out.Path()) / "a.txt", std::ios::binary) << "old";
  ASSERT_EQ(Extract(archive, out.Path(), 0, {}, host::EarlierFiles::kKeep), host::kExitSuccess);
  EXPECT_EQ(ReadBack(out.Path(), "a.txt"), old);
  testing::internal::CaptureStderr();
  EXPECT_EQ(Extract(archive, out.Path()), host::kExitUsageOrIo);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(ReadBack(out.Path(), "a.txt"), old);
  ASSERT_EQ(Extract(archive, out.Path(), 0, {}, host::EarlierFiles::kReplace), host::kExitSuccess);
  EXPECT_EQ(ReadBack(out.Path(), "a.txt"), files[0].contents);
}

TEST_F(ExtractCommandTest, PatternsSelectEntriesAndOneThatSelectsNothingFails) {
  const std::vector<NamedFile> files = {{"d/a.txt", archive_builder::PatternBytes(10, 1)},
                                        {"d/e/b.txt", archive_builder::PatternBytes(20, 2)},
                                        {"c.bin", archive_builder::PatternBytes(30, 3)}};
  const std::string archive = ArchiveOf(files);
  TempFolder some;
  ASSERT_EQ(Extract(archive, some.Path(), 0, {"d/*.txt", "*.bin"}), host::kExitSuccess);
  EXPECT_EQ(ReadBack(some.Path(), "d/a.txt"), files[0].contents);
  EXPECT_EQ(ReadBack(some.Path(), "c.bin"), files[2].contents);
  // The folder of an entry that was not selected must not be created either, not even empty.
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::u8path(some.Path()) / "d" / "e"));
  TempFolder deep;
  ASSERT_EQ(Extract(archive, deep.Path(), 0, {"**/b.txt"}), host::kExitSuccess);
  EXPECT_EQ(ReadBack(deep.Path(), "d/e/b.txt"), files[1].contents);
  TempFolder none;
  EXPECT_EQ(Extract(archive, none.Path(), 0, {"nothing*"}), host::kExitUsageOrIo);
}

// Another writer leaves first_block and data_offset of an empty entry as its memory held them.
TEST_F(ExtractCommandTest, EmptyEntryWithArbitraryBlockFieldsLandsAsAnEmptyFile) {
  const std::vector<NamedFile> files = {{"empty.txt", {}}, {"full.txt", archive_builder::PatternBytes(99, 1)}};
  archive_builder::BuiltArchive built = archive_builder::BuildNamedArchive(files);
  // The header takes 32 bytes and each entry of the table 30. Entry 0 is the names block, so entry
  // 1 starts at byte 62.
  const std::size_t toc_entry = 32 + 30;  // entry 1, the empty file
  const std::uint8_t garbage[9] = {0x62, 0x08, 0x2D, 0x20, 0xD7, 0x2F, 0x8A, 0x61, 0xBA};
  // Four bytes go to 78 to 81 and five to 87 to 91. The five bytes between them hold the size and
  // stay zero, which keeps the entry empty.
  std::copy(garbage, garbage + 4, built.bytes.begin() + toc_entry + 16);      // first_block
  std::copy(garbage + 4, garbage + 9, built.bytes.begin() + toc_entry + 25);  // data_offset
  const std::string archive = testing_support::WriteTempFile(built.bytes);
  archives_.push_back(archive);
  TempFolder out;
  ASSERT_EQ(Extract(archive, out.Path()), host::kExitSuccess);
  EXPECT_EQ(ReadBack(out.Path(), "empty.txt"), Bytes{});
  EXPECT_EQ(ReadBack(out.Path(), "full.txt"), files[1].contents);
}

TEST_F(ExtractCommandTest, TestDecodesEverythingAndWritesNothing) {
  const std::vector<NamedFile> files = ManyFiles();
  archive_builder::BuiltArchive built = archive_builder::BuildNamedArchive(files);
  const std::string sound = testing_support::WriteTempFile(built.bytes);
  archives_.push_back(sound);
  EXPECT_EQ(Test(sound), host::kExitSuccess);
  // One byte inside entry 2's first compressed block.
  built.bytes[built.entries[2].data_offset + 20] ^= 0x55;
  const std::string damaged = testing_support::WriteTempFile(built.bytes);
  archives_.push_back(damaged);
  EXPECT_EQ(Test(damaged, 4), host::kExitCannotRead);
}

// A plug-in that cannot obtain the memory for an entry answers 1, alone too, and that is exit 4.
TEST_F(ExtractCommandTest, EntryThePluginCannotHoldGivesExitFour) {
  PluginModule busy;
  std::string error;
  ASSERT_TRUE(busy.Load(ModuleBeside(kBusyModuleName), &error)) << error;
  const std::string archive = ArchiveOf({{"refused.bin", archive_builder::PatternBytes(100, 1)}});
  TempFolder out;
  host::ExtractOptions options;
  options.archive = archive;
  options.folder = out.Path();
  EXPECT_EQ(host::RunExtract(busy, options), host::kExitNoMemory);
  options.mode = host::ExtractMode::kTest;
  EXPECT_EQ(host::RunExtract(busy, options), host::kExitNoMemory);
}

// The busy plug-in refuses a large entry with result 1 whenever another extraction overlaps it,
// as a 32-bit plug-in short of address space would: only an entry retried alone gets through.
TEST_F(ExtractCommandTest, EntryRefusedForMemoryIsRetriedAloneWithinTheBudget) {
  PluginModule busy;
  std::string error;
  ASSERT_TRUE(busy.Load(ModuleBeside(kBusyModuleName), &error)) << error;
  std::vector<NamedFile> files = ManyFiles();
  // The two large entries stand next to each other at the end of the archive, and with eight jobs
  // they are likely to be decoding at the same time as each other or as the last small ones.
  files.push_back({"large/one.bin", archive_builder::PatternBytes(40 * kBlock, 8)});
  files.push_back({"large/two.bin", archive_builder::PatternBytes(36 * kBlock, 9)});
  const std::string archive = ArchiveOf(files);
  TempFolder out;
  host::ExtractOptions options;
  options.archive = archive;
  options.folder = out.Path();
  options.jobs = 8;
  ASSERT_EQ(host::RunExtract(busy, options), host::kExitSuccess);
  for (const NamedFile& file : files) {
    EXPECT_EQ(ReadBack(out.Path(), file.name), file.contents) << file.name;
  }
}

// Each pattern that selects an entry counts as used, also when another selected it first.
TEST_F(ExtractCommandTest, OverlappingPatternsBothCountAsUsed) {
  const std::vector<NamedFile> files = {{"d/a.txt", archive_builder::PatternBytes(10, 1)}};
  TempFolder out;
  EXPECT_EQ(Extract(ArchiveOf(files), out.Path(), 0, {"d/*.txt", "**/a.txt"}), host::kExitSuccess);
  EXPECT_EQ(ReadBack(out.Path(), "d/a.txt"), files[0].contents);
}

// Entry 0 is the archive's own list of names, not a file someone packed, so a plain extraction
// passes over it. It can be had by its number or by the name NamesBlock.bin, and it then holds
// each name followed by a newline.
TEST_F(ExtractCommandTest, NamesBlockIsLeftOutUnlessNamed) {
  const std::vector<NamedFile> files = {{"d/a.txt", archive_builder::PatternBytes(10, 1)}};
  const std::string archive = ArchiveOf(files);
  const Bytes names = {'d', '/', 'a', '.', 't', 'x', 't', '\n'};
  TempFolder all;
  ASSERT_EQ(Extract(archive, all.Path()), host::kExitSuccess);
  EXPECT_EQ(ReadBack(all.Path(), "d/a.txt"), files[0].contents);
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::u8path(all.Path()) / "NamesBlock.bin"));
  for (const char* naming : {"#0", "NamesBlock.bin"}) {
    TempFolder named;
    ASSERT_EQ(Extract(archive, named.Path(), 0, {naming}), host::kExitSuccess) << naming;
    EXPECT_EQ(ReadBack(named.Path(), "NamesBlock.bin"), names) << naming;
  }
}

// The output folder is one level below the temporary one and does not exist yet, so its absence
// afterwards shows that the selection is settled before anything is created.
TEST_F(ExtractCommandTest, SelectionOfNothingCreatesNoFolder) {
  const std::string archive = ArchiveOf({{"a.txt", archive_builder::PatternBytes(10, 1)}});
  TempFolder parent;
  const std::string folder = parent.Path() + "/out";
  EXPECT_EQ(Extract(archive, folder, 0, {"*.xml"}), host::kExitUsageOrIo);
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::u8path(folder)));
}

TEST_F(ExtractCommandTest, TestDecodesOnlyWhatItsPatternsSelect) {
  archive_builder::BuiltArchive built = archive_builder::BuildNamedArchive(ManyFiles());
  // One byte inside entry 2's first compressed block: "d1/f1.bin".
  built.bytes[built.entries[2].data_offset + 20] ^= 0x55;
  const std::string damaged = testing_support::WriteTempFile(built.bytes);
  archives_.push_back(damaged);
  host::ExtractOptions options;
  options.mode = host::ExtractMode::kTest;
  options.archive = damaged;
  // Neither pattern reaches the damaged entry in d1, so the test must succeed. "f2.bin" has no
  // slash and yet has to match d2/f2.bin: a pattern that selected nothing would change the status.
  options.patterns = {"d0/*", "f2.bin"};
  EXPECT_EQ(host::RunExtract(plugin_, options), host::kExitSuccess);
  // Selecting the damaged entry by its number proves that the damage is real, and so that the
  // success above came from leaving the entry out.
  options.patterns = {"#2"};
  EXPECT_EQ(host::RunExtract(plugin_, options), host::kExitCannotRead);
}

}  // namespace
