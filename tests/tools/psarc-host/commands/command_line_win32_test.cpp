// psarc-host.exe started as Windows starts it, with a UTF-16 command line, on archives, folders,
// plug-ins, patterns and entry names that the ANSI code page cannot hold, and on an archive path
// longer than 260 characters. The program runs as a child process so that its arguments take
// the path a user's do.

#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tools/archive_builder/archive_builder.h"
#include "tools/psarc-host/archive/plugin_module.h"
#include "tools/psarc-host/system/native_path.h"
#include "tools/psarc-host/system/wide_text_win32.h"

namespace {

using archive_builder::Bytes;
using archive_builder::NamedFile;
using host::Utf8;
using host::Wide;

// A program of the build folder, beside the test program.
std::string Beside(const std::string& file_name) {
  const std::string module = PluginModule::DefaultPath();
  return module.substr(0, module.find_last_of('\\') + 1) + file_name;
}

// The file's bytes, or "missing".
std::string ReadAll(const std::string& path) {
  HANDLE file = CreateFileW(Wide(host::NativePath(path, "")).c_str(), GENERIC_READ,
                            FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return "missing";
  std::string bytes;
  char buffer[65536];
  DWORD read = 0;
  while (ReadFile(file, buffer, sizeof buffer, &read, nullptr) && read > 0) bytes.append(buffer, read);
  CloseHandle(file);
  return bytes;
}

bool WriteAll(const std::string& path, const Bytes& bytes) {
  HANDLE file = CreateFileW(Wide(host::NativePath(path, "")).c_str(), GENERIC_WRITE, 0, nullptr,
                            CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  const bool all = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written,
                             nullptr) && written == bytes.size();
  return CloseHandle(file) && all;
}

struct Outcome {
  DWORD exit = 0xFFFFFFFF;
  std::string out;  // standard output, redirected to a file
  std::string err;
};

// An inheritable handle to a new file that the child writes its stream to.
HANDLE StreamFile(const std::string& path) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  return CreateFileW(Wide(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS,
                     FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Creates the folder and its parents through the long-path form; true when it is there.
bool MakeFolders(const std::string& path) {
  const auto folder = std::filesystem::u8path(host::NativePath(path, ""));
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  return std::filesystem::is_directory(folder, error);
}

class UnicodeCommandLineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    wchar_t temp[MAX_PATH + 1] = {};
    ASSERT_NE(GetTempPathW(MAX_PATH + 1, temp), 0u);
    root_ = Utf8(temp) + "psarc-unicode-" + std::to_string(GetCurrentProcessId()) +
            "-Jürgen-曲-" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    ASSERT_TRUE(MakeFolders(root_));
  }

  void TearDown() override {
    // The output lives below the root; every path there goes through the long-path form.
    std::vector<std::wstring> pending = {Wide(host::NativePath(root_, ""))};
    std::vector<std::wstring> folders;
    while (!pending.empty()) {
      const std::wstring folder = pending.back();
      pending.pop_back();
      folders.push_back(folder);
      WIN32_FIND_DATAW found;
      HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &found);
      if (search == INVALID_HANDLE_VALUE) continue;
      do {
        const std::wstring name = found.cFileName;
        if (name == L"." || name == L"..") continue;
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
          pending.push_back(folder + L"\\" + name);
        } else {
          DeleteFileW((folder + L"\\" + name).c_str());
        }
      } while (FindNextFileW(search, &found));
      FindClose(search);
    }
    for (auto it = folders.rbegin(); it != folders.rend(); ++it) RemoveDirectoryW(it->c_str());
  }

  // Runs psarc-host.exe with `arguments`, each quoted, through CreateProcessW.
  Outcome Run(const std::vector<std::string>& arguments) {
    std::wstring command = L"\"" + Wide(Beside("psarc-host.exe")) + L"\"";
    for (const std::string& argument : arguments) command += L" \"" + Wide(argument) + L"\"";
    const std::string out_path = root_ + "\\stdout.txt";
    const std::string err_path = root_ + "\\stderr.txt";
    Outcome outcome;
    {
      const HANDLE out = StreamFile(out_path);
      const HANDLE err = StreamFile(err_path);
      STARTUPINFOW startup{};
      startup.cb = sizeof startup;
      startup.dwFlags = STARTF_USESTDHANDLES;
      startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
      startup.hStdOutput = out;
      startup.hStdError = err;
      PROCESS_INFORMATION process{};
      const BOOL started = CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0,
                                          nullptr, nullptr, &startup, &process);
      CloseHandle(out);
      CloseHandle(err);
      if (!started) {
        ADD_FAILURE() << "cannot start psarc-host.exe: error " << GetLastError();
        return outcome;
      }
      WaitForSingleObject(process.hProcess, INFINITE);
      GetExitCodeProcess(process.hProcess, &outcome.exit);
      CloseHandle(process.hThread);
      CloseHandle(process.hProcess);
    }
    outcome.out = ReadAll(out_path);
    outcome.err = ReadAll(err_path);
    return outcome;
  }

  // The archive of `files`, written under the root as `name`.
  std::string ArchiveAt(const std::string& name, const std::vector<NamedFile>& files) {
    const std::string path = root_ + "\\" + name;
    const std::size_t slash = path.find_last_of('\\');
    EXPECT_TRUE(MakeFolders(path.substr(0, slash)));
    EXPECT_TRUE(WriteAll(path, archive_builder::BuildNamedArchive(files).bytes)) << path;
    return path;
  }

  std::string root_;
};

const std::vector<NamedFile>& Files() {
  static const std::vector<NamedFile> files = {
      {"café.txt", archive_builder::PatternBytes(300, 1)},
      {"songs/été/Übung.xml", archive_builder::PatternBytes(400, 2)},
      {"曲/歌詞.txt", archive_builder::PatternBytes(500, 3)},
      {"plain.bin", archive_builder::PatternBytes(600, 4)}};
  return files;
}

std::string Text(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

TEST_F(UnicodeCommandLineTest, ArchiveOutsideTheCodePageIsListed) {
  const std::string archive = ArchiveAt("Jürgen\\曲 архив.psarc", Files());
  const Outcome listed = Run({"list", "--tsv", archive});
  ASSERT_EQ(listed.exit, 0u) << listed.err;
  for (const NamedFile& file : Files()) {
    EXPECT_NE(listed.out.find("\t" + file.name + "\n"), std::string::npos) << file.name;
  }
}

TEST_F(UnicodeCommandLineTest, FolderOutsideTheCodePageReceivesTheFiles) {
  const std::string archive = ArchiveAt("a.psarc", Files());
  const std::string folder = root_ + "\\出力\\Jürgen";
  const Outcome extracted = Run({"extract", archive, folder});
  ASSERT_EQ(extracted.exit, 0u) << extracted.err;
  for (const NamedFile& file : Files()) {
    EXPECT_EQ(ReadAll(folder + "\\" + file.name), Text(file.contents)) << file.name;
  }
}

TEST_F(UnicodeCommandLineTest, PatternsWithAccentedLettersSelectTheirEntries) {
  const std::string archive = ArchiveAt("a.psarc", Files());
  const std::string folder = root_ + "\\out";
  const Outcome extracted = Run({"extract", archive, folder, "café.*", "**/été/*.xml", "曲/*"});
  ASSERT_EQ(extracted.exit, 0u) << extracted.err;
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(ReadAll(folder + "\\" + Files()[i].name), Text(Files()[i].contents));
  }
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::u8path(host::NativePath(folder, "plain.bin"))));
}

TEST_F(UnicodeCommandLineTest, CatFindsAnEntryByItsAccentedName) {
  const std::string archive = ArchiveAt("é.psarc", Files());
  for (std::size_t index : {0u, 2u}) {
    const Outcome shown = Run({"cat", archive, Files()[index].name});
    ASSERT_EQ(shown.exit, 0u) << shown.err;
    EXPECT_EQ(shown.out, Text(Files()[index].contents)) << Files()[index].name;
  }
}

TEST_F(UnicodeCommandLineTest, ArchivePathPast260CharactersIsOpened) {
  std::string name;
  for (int i = 0; i < 4; ++i) name += std::string(70, static_cast<char>('a' + i)) + "é\\";
  name += "long.psarc";
  const std::string archive = ArchiveAt(name, Files());
  ASSERT_GT(archive.size(), 260u);
  const Outcome listed = Run({"list", archive});
  EXPECT_EQ(listed.exit, 0u) << listed.err;
  EXPECT_NE(listed.out.find("café.txt"), std::string::npos);
}

TEST_F(UnicodeCommandLineTest, PluginOutsideTheCodePageIsLoaded) {
  const std::string plugin = root_ + "\\モジュール\\plug-in é.dll";
  ASSERT_TRUE(MakeFolders(root_ + "\\モジュール"));
  ASSERT_TRUE(CopyFileW(Wide(Beside("psarc.dll")).c_str(), Wide(plugin).c_str(), FALSE));
  const Outcome shown = Run({"--plugin", plugin, "--version"});
  EXPECT_EQ(shown.exit, 0u) << shown.err;
  EXPECT_NE(shown.out.find("plug-in: "), std::string::npos);
}

}  // namespace
