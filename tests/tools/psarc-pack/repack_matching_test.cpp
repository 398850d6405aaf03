/*
 * Checks how files on disk are paired with the entries of a listing when an archive is repacked,
 * using names alone: no archive is opened and no file is read. Each case builds records and files
 * from name lists, runs MatchFiles and compares the file index found for each entry and the files
 * left over as added. The expected names are those extract would write, so the cases follow its
 * numbering and character mapping. A separate test covers the refusal of two files for one entry.
 */
#include "tools/psarc-pack/repack_matching.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using archive_builder::kNoFile;

// Indexes in file_of_entry and added count from 0 in `files`, which must be given in byte order.
// Position 0 of file_of_entry stands for entry 1.
struct MatchCase {
  const char* label;
  std::vector<std::string> listed;  // the listing's names from entry 1 on
  std::vector<std::string> files;   // the files' names, in byte order
  archive_builder::MatchRules rules;
  std::vector<std::size_t> file_of_entry;  // from entry 1 on; kNoFile for none
  std::vector<std::size_t> added;
};

// Entry 0 is the names block, so listed[i] goes to record i + 1. strcpy checks no length: a case's
// names must fit the record's name field.
std::vector<ArchiveEntryRecord> RecordsNamed(const std::vector<std::string>& listed) {
  std::vector<ArchiveEntryRecord> records(listed.size() + 1);
  std::strcpy(records[0].name, "NamesBlock.bin");
  for (std::size_t i = 0; i < listed.size(); ++i) std::strcpy(records[i + 1].name, listed[i].c_str());
  return records;
}

std::vector<archive_builder::FileToPack> FilesNamed(const std::vector<std::string>& names) {
  std::vector<archive_builder::FileToPack> files;
  for (const std::string& name : names) files.push_back({"/in/" + name, name, {}});
  return files;
}

// Each file stands for the entry extract writes as it: the output plan's paths, numbered
// names included.
class MatchFilesTest : public ::testing::TestWithParam<MatchCase> {};

TEST_P(MatchFilesTest, EachFileStandsForTheEntryExtractWritesAsIt) {
  const MatchCase& c = GetParam();
  archive_builder::FileMatch match;
  std::string problem;
  ASSERT_TRUE(archive_builder::MatchFiles(RecordsNamed(c.listed), FilesNamed(c.files), c.rules, &match, &problem))
      << problem;
  // The names block is never a file of its own, so entry 0 must stay unmatched; it is checked here
  // and cut off before the comparison with the case.
  EXPECT_EQ(match.file_of_entry[0], kNoFile);
  EXPECT_EQ(std::vector<std::size_t>(match.file_of_entry.begin() + 1, match.file_of_entry.end()), c.file_of_entry);
  EXPECT_EQ(match.added, c.added);
}

// The first flag selects the Windows mapping of characters, the second the folding of case.
constexpr archive_builder::MatchRules kExact{false, false};
constexpr archive_builder::MatchRules kFolded{false, true};
constexpr archive_builder::MatchRules kWindows{true, true};

// In SameNameTwiceIsNumbered both entries are "a.txt", and the second is written as "a (2).txt". A
// space sorts before '.', so that file has index 0: entry 1 takes file 1 and entry 2 takes file 0,
// hence {1, 0}.
INSTANTIATE_TEST_SUITE_P(
    Names, MatchFilesTest,
    ::testing::Values(
        MatchCase{"ByPath", {"b.txt", "a/c.xml"}, {"a/c.xml", "b.txt", "new.txt"}, kExact, {1, 0}, {2}},
        MatchCase{"SameNameTwiceIsNumbered", {"a.txt", "a.txt"}, {"a (2).txt", "a.txt"}, kExact, {1, 0}, {}},
        MatchCase{"FileWhereAFolderWasIsMovedAside", {"x", "x/y"}, {"x", "x (2)/y"}, kExact, {0, 1}, {}},
        MatchCase{"NoFileNameGetsTheFallback", {"dir/", "b"}, {"b", "dir/Entry_1.bin"}, kExact, {1, 0}, {}},
        MatchCase{"CaseDiffersWithoutFolding", {"Data/File.XML"}, {"data/file.xml"}, kExact, {kNoFile}, {0}},
        MatchCase{"CaseDiffersWithFolding", {"Data/File.XML"}, {"data/file.xml"}, kFolded, {0}, {}},
        MatchCase{"CasePairAsACaseBlindFileSystemWroteIt", {"Read.me", "read.me"}, {"Read.me", "read (2).me"},
                  kExact, {0, 1}, {}},
        MatchCase{"CasePairTheOtherWayRound", {"Read.me", "read.me"}, {"Read (2).me", "read.me"}, kExact,
                  {0, 1}, {}},
        MatchCase{"NumberedNameWithoutACasePairIsAdded", {"a.txt"}, {"a (2).txt"}, kExact, {kNoFile}, {0}},
        MatchCase{"WindowsCharactersMappedAsExtractMapsThem", {"a:b?.txt"}, {"a_b_.txt"}, kWindows, {0}, {}}),
    [](const ::testing::TestParamInfo<MatchCase>& info) { return info.param.label; });

TEST(MatchFilesRefusalTest, TwoFilesForOneEntryAreRefusedWithBothNames) {
  archive_builder::FileMatch match;
  std::string problem;
  EXPECT_FALSE(archive_builder::MatchFiles(RecordsNamed({"a.txt"}), FilesNamed({"A.TXT", "a.txt"}), kFolded,
                                           &match, &problem));
  // With folding both names reach entry 1, and choosing one would silently lose the other. The
  // whole message is compared, so the order of the two names is fixed too.
  EXPECT_EQ(problem, "\"a.txt\" and \"A.TXT\" both stand for entry #1 \"a.txt\"");
}

}  // namespace
