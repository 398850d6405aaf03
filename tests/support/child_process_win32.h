#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "tests/support/remove_tree.h"

// A program of the build started as Windows starts one, with a UTF-16 command line, and files
// reached through the long-path form, for tests of programs that must take every path a user
// may type.
namespace testing_support {

struct ChildOutcome {
  DWORD exit = 0xFFFFFFFF;
  std::string out;  // standard output, through a file
  std::string err;
};

// A program beside the test program.
std::string BesideTestProgram(const std::string& file_name);

// Runs `program` with `arguments`, each quoted as CommandLineToArgvW reads it back, in
// `current_folder` (empty: this process's own); its streams go through files in `scratch`.
ChildOutcome RunChild(const std::string& program, const std::vector<std::string>& arguments,
                      const std::string& scratch, const std::string& current_folder = "");

// The same with the command line after the program's name as it is typed, quotes and all, as
// cmd hands it over.
ChildOutcome RunChildTyped(const std::string& program, const std::string& typed,
                           const std::string& scratch);

// Through the "\\?\" form, so that paths past 260 characters work.
bool WriteWholeFile(const std::string& path, const std::string& bytes);
bool MakeFolders(const std::string& path);

}  // namespace testing_support
