#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The file system's own floor for extract-all: the same files with the same sizes, written by
// the bare system calls alone (open, write, close; CreateFileW, WriteFile, CloseHandle) on a
// number of threads, with no decoding, planning or checks. What psarc-host spends above it is
// its own.
namespace bench {

struct FloorFile {
  std::string relative;  // '/'-separated below the output folder
  std::uint64_t size = 0;
};

// How each file is written: straight under its name, or, as psarc-host does so that no file
// shows under its name before it is whole, under a temporary name given its own at the end by a
// rename that refuses a taken name; the temporary either beside the file or apart, in one
// folder of temporaries below the output folder, so that the file's folder changes only once.
enum class FloorWrite { kBare, kTemporaryThenRename, kTemporaryApartThenRename };

// Seconds to make the files' folders (one thread, parents first) and then write every file
// into `folder`, which exists and is empty.
double FloorSeconds(const std::string& folder, const std::vector<FloorFile>& files,
                    unsigned threads, FloorWrite how);

// Runs a program with its arguments, no shell between; its exit status, or -1 when it cannot
// be started.
int RunProgram(const std::vector<std::string>& arguments);

}  // namespace bench
