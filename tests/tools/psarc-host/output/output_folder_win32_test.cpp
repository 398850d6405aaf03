// The output folder's answers where Windows decides: 8.3 short names, letter case, files and
// folders held open, the forms a DIR is written in.

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "tests/tools/psarc-host/commands/extract_fixture.h"
#include "tools/common/console/exit_status.h"
#include "tools/common/system/native_path.h"
#include "tools/common/system/wide_text_win32.h"
#include "tools/common/temporary/held_temporary.h"
#include "tools/psarc-host/output/output_folder.h"

namespace {

using archive_builder::Bytes;
using archive_builder::NamedFile;
using testing_support::ContentsOfFolder;
using testing_support::ReadBack;
using testing_support::TempFolder;
using host::Utf8;
using host::Wide;

namespace fs = std::filesystem;

// The 8.3 short name the file system gives `long_name` in a fresh folder, asked of it rather than
// guessed; empty where it makes none.
std::string ShortNameOf(const std::string& long_name) {
  TempFolder probe;
  const std::string path = host::NativePath(probe.Path(), long_name);
  std::ofstream(fs::u8path(path)) << "probe";
  wchar_t short_path[MAX_PATH * 4] = {};
  const DWORD length = GetShortPathNameW(Wide(path).c_str(), short_path, MAX_PATH * 4);
  if (length == 0 || length >= MAX_PATH * 4) return {};
  const std::string found = Utf8(short_path, length);
  const std::string name = found.substr(found.find_last_of('\\') + 1);
  return name == long_name ? std::string() : name;
}

// What the system answers another program that opens `path` for `access`, sharing everything:
// ERROR_SUCCESS when it may, else its code. Wine keeps the share modes of Windows programs'
// handles as Windows does, so this is the answer a Windows program would get.
DWORD OpenedElsewhere(const std::string& path, DWORD access) {
  HANDLE opened = CreateFileW(Wide(path).c_str(), access,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (opened == INVALID_HANDLE_VALUE) return GetLastError();
  CloseHandle(opened);
  return ERROR_SUCCESS;
}

class OutputFolderWindowsTest : public testing_support::ExtractFixture {};

// Windows opens a file by its short name too: an entry named like another's short name once
// replaced it.
TEST_F(OutputFolderWindowsTest, EntryNamedLikeAnothersShortNameNeverReplacesIt) {
  const std::string long_name = "LongFileName.text";
  const std::string short_name = ShortNameOf(long_name);
  if (short_name.empty()) GTEST_SKIP() << "this file system makes no short names";
  const std::vector<NamedFile> files = {{"d/" + long_name, archive_builder::PatternBytes(300, 1)},
                                        {"d/" + short_name, archive_builder::PatternBytes(400, 2)}};
  TempFolder out;
  ASSERT_EQ(Extract(ArchiveOf(files), out.Path(), 1), host::kExitSuccess);
  EXPECT_EQ(ReadBack(out.Path(), files[0].name), files[0].contents);
  EXPECT_EQ(ContentsOfFolder(out.Path(), "d"),
            (std::multiset<Bytes>{files[0].contents, files[1].contents}));
}

// A file from before the run that the system will not let go of is a failure when it is to be
// replaced, exit 1, and the file keeps its bytes.
TEST_F(OutputFolderWindowsTest, FileThatCannotBeReplacedGivesExitOne) {
  TempFolder out;
  const std::string path = host::NativePath(out.Path(), "held.txt");
  std::ofstream(fs::u8path(path)) << "old";
  // Held open without sharing: nothing may replace or delete it meanwhile.
  HANDLE held = CreateFileW(Wide(path).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  const std::vector<NamedFile> files = {{"held.txt", archive_builder::PatternBytes(300, 1)},
                                        {"free.txt", archive_builder::PatternBytes(200, 2)}};
  testing::internal::CaptureStderr();
  const int status = Extract(ArchiveOf(files), out.Path(), 0, {}, host::EarlierFiles::kReplace);
  const std::string messages = testing::internal::GetCapturedStderr();
  CloseHandle(held);
  EXPECT_EQ(status, host::kExitUsageOrIo);
  EXPECT_EQ(ReadBack(out.Path(), "held.txt"), (Bytes{'o', 'l', 'd'}));
  EXPECT_EQ(ReadBack(out.Path(), "free.txt"), files[1].contents);
  EXPECT_NE(messages.find("cannot replace \"held.txt\""), std::string::npos) << messages;
}

// Wine's rename that refuses a taken name is not atomic against its look-up without case: with
// many jobs, names Windows takes as one were both written, one over the other.
TEST_F(OutputFolderWindowsTest, NamesTakenAsOneNeverShareAFileWithManyJobs) {
  std::vector<NamedFile> files;
  for (std::uint32_t i = 0; i < 300; ++i) {
    const std::string stem = "f/N" + std::to_string(i);
    files.push_back({stem + ".TXT", archive_builder::PatternBytes(100, 2 * i)});
    files.push_back({stem + ".txt", archive_builder::PatternBytes(100, 2 * i + 1)});
  }
  TempFolder out;
  testing::internal::CaptureStderr();
  const int status = Extract(ArchiveOf(files, 1), out.Path(), 16);
  testing::internal::GetCapturedStderr();
  ASSERT_EQ(status, host::kExitSuccess);
  std::multiset<Bytes> expected;
  for (const NamedFile& file : files) expected.insert(file.contents);
  EXPECT_TRUE(ContentsOfFolder(out.Path(), "f") == expected);
  // Two names in one folder that the system compares as one are two files Windows cannot tell
  // apart (Wine keeps both on a Linux file system).
  std::vector<std::wstring> names;
  for (const auto& entry : fs::directory_iterator(fs::u8path(host::NativePath(out.Path(), "f")))) {
    names.push_back(entry.path().filename().wstring());
  }
  std::size_t alike = 0;
  for (std::size_t i = 0; i < names.size(); ++i) {
    for (std::size_t j = i + 1; j < names.size(); ++j) {
      alike += CompareStringOrdinal(names[i].c_str(), -1, names[j].c_str(), -1, TRUE) == CSTR_EQUAL;
    }
  }
  EXPECT_EQ(alike, 0u);
}

// "out\" and "out/" name the folder "out"; joined to a name they once gave "\\" in every path.
TEST_F(OutputFolderWindowsTest, DirEndingInASeparatorIsTheFolderItNames) {
  const std::vector<NamedFile> files = {{"a.txt", archive_builder::PatternBytes(300, 1)},
                                        {"d/b.txt", archive_builder::PatternBytes(400, 2)}};
  for (const char* separator : {"\\", "/", "\\\\"}) {
    TempFolder out;
    EXPECT_EQ(Extract(ArchiveOf(files), out.Path() + separator), host::kExitSuccess) << separator;
    for (const NamedFile& file : files) {
      EXPECT_EQ(ReadBack(out.Path(), file.name), file.contents) << separator << file.name;
    }
  }
}

// Another run's temporary, held open without delete sharing as a live run holds it, is never
// taken for a leftover; one that can be deleted is.
TEST_F(OutputFolderWindowsTest, TemporaryALiveRunHoldsIsKeptAndAnUnheldOneRemoved) {
  TempFolder out;
  const std::string prefix(host::kTemporaryPrefix);
  const std::string held = host::NativePath(out.Path(), prefix + "1-0123456789abcdef-0");
  const std::string left = host::NativePath(out.Path(), prefix + "2-0123456789abcdef-0");
  HANDLE held_file = CreateFileW(Wide(held).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                 CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held_file, INVALID_HANDLE_VALUE);
  std::ofstream(fs::u8path(left)) << "half";
  const std::vector<NamedFile> files = {{"a.txt", archive_builder::PatternBytes(300, 1)}};
  EXPECT_EQ(Extract(ArchiveOf(files), out.Path()), host::kExitSuccess);
  EXPECT_TRUE(fs::exists(fs::u8path(held)));
  EXPECT_FALSE(fs::exists(fs::u8path(left)));
  CloseHandle(held_file);
}

// Each folder is held, and each temporary made, without delete sharing: a program that could
// open one to delete it could also move it away mid-run or take a live run's temporary for a
// leftover. Reading stays open to others.
TEST(OutputDirectoryWindowsTest, NoOtherProgramMayDeleteOrRenameAHeldFolderOrTemporary) {
  TempFolder out;
  bool existed = false;
  host::NodeKind in_the_way = host::NodeKind::kNone;
  host::SystemCode error = 0;
  const std::unique_ptr<host::OutputDirectory> root =
      host::OutputDirectory::OpenRoot(out.Path(), &existed, &error);
  ASSERT_NE(root, nullptr) << error;
  const std::unique_ptr<host::OutputDirectory> child =
      root->OpenChild("d", &existed, &in_the_way, &error);
  ASSERT_NE(child, nullptr) << error;
  const host::TemporaryNames names(host::HostTemporaryForm());
  const std::unique_ptr<host::OutputDirectory> temporaries =
      child->MakeTemporaryFolder(names.RunName());
  ASSERT_NE(temporaries, nullptr);
  std::string buffer;
  const std::string file_name(names.FileName(0, buffer));
  host::TemporaryFile file;
  ASSERT_TRUE(file.Create(*temporaries, file_name, host::Naming::kNamed, &error)) << error;
  const std::string held[] = {
      host::NativePath(out.Path(), ""), host::NativePath(out.Path(), "d"),
      host::NativePath(out.Path(), "d/" + names.RunName()),
      host::NativePath(out.Path(), "d/" + names.RunName() + "/" + file_name)};
  for (const std::string& path : held) {
    EXPECT_EQ(OpenedElsewhere(path, FILE_READ_DATA), static_cast<DWORD>(ERROR_SUCCESS)) << path;
    EXPECT_EQ(OpenedElsewhere(path, DELETE), static_cast<DWORD>(ERROR_SHARING_VIOLATION)) << path;
  }
  file.Discard(*temporaries, file_name);
}

// Renames of names the file system takes as one go one at a time, by their folded hash: a pair
// that differs only in the case of a letter beyond ASCII must hash alike too, or Wine writes both
// (Wine's file system takes each pair here as one, as NTFS does). U+01C5, a title-case letter,
// is its own capital in the system's table, so Ǆ and ǆ are the pair.
TEST(OutputDirectoryWindowsTest, NamesTakenAsOneByTheCaseOfANonAsciiLetterHashAlike) {
  const std::pair<const char*, const char*> pairs[] = {
      {"É.txt", "é.txt"}, {"Ÿ.txt", "ÿ.txt"}, {"Ǆ.txt", "ǆ.txt"}, {"ΣΟΦΙΑ", "σοφια"},
      {"Я.txt", "я.txt"}, {"Ա.txt", "ա.txt"}, {"Ａ.txt", "ａ.txt"}};
  TempFolder out;
  for (const auto& [made, asked] : pairs) {
    std::ofstream(fs::u8path(host::NativePath(out.Path(), made))) << "one";
    const host::FileIdentity identity = host::IdentityOfFile(host::NativePath(out.Path(), made));
    const host::FileIdentity same = host::IdentityOfFile(host::NativePath(out.Path(), asked));
    ASSERT_TRUE(identity.known && same.known && identity.number == same.number) << asked;
    EXPECT_EQ(host::FoldedNameHash(made), host::FoldedNameHash(asked)) << made << " " << asked;
  }
}

// The same for every letter the system's own table upper-cases, which is how the file system
// compares names.
TEST(OutputDirectoryWindowsTest, EveryLetterHashesAsTheCapitalTheSystemGivesIt) {
  using Upcase = WCHAR(WINAPI*)(WCHAR);
  const auto upcase = reinterpret_cast<Upcase>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "RtlUpcaseUnicodeChar")));
  ASSERT_NE(upcase, nullptr);
  ASSERT_EQ(upcase(L'\u00E9'), L'\u00C9');
  std::string apart;
  for (std::uint32_t unit = 1; unit < 0x10000; ++unit) {
    if (unit >= 0xD800 && unit <= 0xDFFF) continue;
    const wchar_t letter = static_cast<wchar_t>(unit);
    const wchar_t capital = upcase(letter);
    if (capital == letter) continue;
    ASSERT_EQ(CompareStringOrdinal(&letter, 1, &capital, 1, TRUE), CSTR_EQUAL) << unit;
    if (host::FoldedNameHash(Utf8(&letter, 1)) != host::FoldedNameHash(Utf8(&capital, 1))) {
      char name[8];
      std::snprintf(name, sizeof name, " U+%04X", static_cast<unsigned>(unit));
      apart += name;
    }
  }
  EXPECT_EQ(apart, "") << "letters hashed apart from their capitals";
}

// "A.TXT" from before is the file "a.txt" would be: --skip-existing keeps it.
TEST_F(OutputFolderWindowsTest, SkipExistingKeepsAFileOfANameTakenAsOne) {
  TempFolder out;
  std::ofstream(fs::u8path(host::NativePath(out.Path(), "A.TXT"))) << "old";
  const std::vector<NamedFile> files = {{"a.txt", archive_builder::PatternBytes(300, 1)}};
  testing::internal::CaptureStderr();
  const int status = Extract(ArchiveOf(files), out.Path(), 0, {}, host::EarlierFiles::kKeep);
  const std::string messages = testing::internal::GetCapturedStderr();
  EXPECT_EQ(status, host::kExitSuccess);
  EXPECT_EQ(ReadBack(out.Path(), "A.TXT"), (Bytes{'o', 'l', 'd'}));
  EXPECT_EQ(ContentsOfFolder(out.Path(), ""), (std::multiset<Bytes>{Bytes{'o', 'l', 'd'}}));
  EXPECT_NE(messages.find(" 1 skipped, "), std::string::npos) << messages;
}

}  // namespace
