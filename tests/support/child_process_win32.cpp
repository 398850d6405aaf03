/*
 * Runs another program for a test and returns its exit code and what it wrote to its two output
 * streams, with helpers that prepare files and folders. Both ways of starting a child build a
 * command line and hand it to RunCommandLine, which sends the streams to files in the scratch
 * folder, waits for the end and reads them back. Files need no draining while the child runs, as
 * pipes would. Runs that overlap need separate scratch folders, because the file names are fixed.
 */
#include "tests/support/child_process_win32.h"

#include <filesystem>

#include "tests/support/read_back.h"
#include "tools/common/system/native_path.h"
#include "tools/common/system/wide_text_win32.h"

namespace testing_support {
namespace {

using host::Wide;

// The argument in quotes, its backslashes doubled where they stand before a quote.
std::wstring Quoted(const std::wstring& argument) {
  std::wstring quoted = L"\"";
  std::size_t backslashes = 0;
  for (wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes are doubled before a quote, plus one to escape the quote itself: one backslash
    // and a quote become three backslashes and a quote. Before other characters they stay as they
    // are.
    quoted.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
    backslashes = 0;
    quoted += c;
  }
  // The closing quote follows, so a trailing backslash is doubled too; otherwise it would escape
  // that quote.
  quoted.append(2 * backslashes, L'\\');
  return quoted + L"\"";
}

HANDLE StreamFile(const std::string& path) {
  // TRUE makes the handle inheritable, without which the child could not write to it.
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  return CreateFileW(Wide(host::NativePath(path, "")).c_str(), GENERIC_WRITE, FILE_SHARE_READ,
                     &inherit, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

std::string BesideTestProgram(const std::string& file_name) {
  wchar_t module[MAX_PATH + 1] = {};
  GetModuleFileNameW(nullptr, module, MAX_PATH);
  const std::string path = host::Utf8(module);
  return path.substr(0, path.find_last_of('\\') + 1) + file_name;
}

namespace {

ChildOutcome RunCommandLine(const std::string& program, std::wstring command,
                            const std::string& scratch, const std::string& current_folder) {
  const std::string out_path = scratch + "\\stdout.txt";
  const std::string err_path = scratch + "\\stderr.txt";
  ChildOutcome outcome;
  const HANDLE out = StreamFile(out_path);
  const HANDLE err = StreamFile(err_path);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = out;
  startup.hStdError = err;
  PROCESS_INFORMATION process{};
  const std::wstring folder = Wide(current_folder);
  // With no application name given, Windows takes the program from the quoted start of the command
  // line. CreateProcessW may write to that buffer, hence the string held by value.
  const BOOL started =
      CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr,
                     current_folder.empty() ? nullptr : folder.c_str(), &startup, &process);
  CloseHandle(out);
  CloseHandle(err);
  if (!started) {
    outcome.err = "cannot start " + program + ": error " + std::to_string(GetLastError());
    return outcome;
  }
  // The exit code and the files are final once the process has ended, so both are read after this
  // wait, which has no time limit.
  WaitForSingleObject(process.hProcess, INFINITE);
  GetExitCodeProcess(process.hProcess, &outcome.exit);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  outcome.out = TextOf(ReadBack(out_path));
  outcome.err = TextOf(ReadBack(err_path));
  return outcome;
}

}  // namespace

ChildOutcome RunChild(const std::string& program, const std::vector<std::string>& arguments,
                      const std::string& scratch, const std::string& current_folder) {
  std::wstring command = Quoted(Wide(program));
  for (const std::string& argument : arguments) command += L" " + Quoted(Wide(argument));
  return RunCommandLine(program, std::move(command), scratch, current_folder);
}

ChildOutcome RunChildTyped(const std::string& program, const std::string& typed,
                           const std::string& scratch) {
  // The typed text is appended without quoting, so the child's own parsing splits it.
  return RunCommandLine(program, Quoted(Wide(program)) + L" " + Wide(typed), scratch, "");
}
bool WriteWholeFile(const std::string& path, const std::string& bytes) {
  HANDLE file = CreateFileW(Wide(host::NativePath(path, "")).c_str(), GENERIC_WRITE, 0, nullptr,
                            CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  const bool all = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written,
                             nullptr) && written == bytes.size();
  // CloseHandle stands first so that the file is closed even after a failed write.
  return CloseHandle(file) && all;
}

bool MakeFolders(const std::string& path) {
  const auto folder = std::filesystem::u8path(host::NativePath(path, ""));
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  // create_directories returns false for a folder that already exists, so the answer comes from
  // looking at the path afterwards.
  return std::filesystem::is_directory(folder, error);
}

}  // namespace testing_support
