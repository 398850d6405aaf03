/*
 * Times how long a set of files takes to write when nothing but system calls is done. FloorSeconds
 * first turns every name into a platform path, collects the parent folders and fills one shared
 * buffer, then starts the clock, makes the folders on the calling thread and lets the workers
 * write. The vectors paths and temporaries run parallel to files, so one index taken from a shared
 * counter serves all three.
 */
#include <algorithm>
#include <atomic>
#include <chrono>
#include <set>
#include <thread>

#include "bench/file_floor.h"
#include "bench/file_floor_platform.h"

namespace bench {

namespace {
constexpr const char* kTemporaryFolder = ".floor-temporaries";
}  // namespace

double FloorSeconds(const std::string& folder, const std::vector<FloorFile>& files,
                    unsigned threads, FloorWrite how) {
  // Paths and bytes are ready before the clock starts: the floor is the calls alone.
  std::set<std::string> folders;
  std::vector<FloorPath> paths;
  std::vector<FloorPath> temporaries;
  std::uint64_t largest = 0;
  for (const FloorFile& file : files) {
    // For a/b/c.txt this adds a and then a/b. The set drops repeats and sorts a before a/b, so
    // each parent is made before its children.
    for (std::size_t slash = file.relative.find('/'); slash != std::string::npos;
         slash = file.relative.find('/', slash + 1)) {
      folders.insert(file.relative.substr(0, slash));
    }
    paths.push_back(MakeFloorPath(folder, file.relative));
    const std::size_t slash = file.relative.rfind('/');
    std::string parent = slash == std::string::npos ? "" : file.relative.substr(0, slash + 1);
    if (how == FloorWrite::kTemporaryApartThenRename) parent = std::string(kTemporaryFolder) + "/";
    // paths has already grown by this file, so the numbers start at 1 and stay unique even when
    // all temporaries share one folder.
    temporaries.push_back(MakeFloorPath(folder, parent + ".floor-" + std::to_string(paths.size())));
    largest = std::max(largest, file.size);
  }
  if (how == FloorWrite::kTemporaryApartThenRename) folders.insert(kTemporaryFolder);
  std::vector<FloorPath> folder_paths;
  for (const std::string& name : folders) folder_paths.push_back(MakeFloorPath(folder, name));
  const std::vector<char> bytes(static_cast<std::size_t>(largest), 'x');

  const auto start = std::chrono::steady_clock::now();
  for (const FloorPath& path : folder_paths) MakeFloorFolder(path);
  std::atomic<std::size_t> next{0};
  std::vector<std::thread> workers;
  for (unsigned t = 0; t < threads; ++t) {
    workers.emplace_back([&] {
      // The atomic increment gives each index to one worker, and a worker stops at its first index
      // past the end.
      for (std::size_t i = next++; i < files.size(); i = next++) {
        if (how == FloorWrite::kBare) {
          WriteFloorFile(paths[i], bytes.data(), files[i].size);
        } else {
          WriteFloorFileThenRename(temporaries[i], paths[i], bytes.data(), files[i].size);
        }
      }
    });
  }
  for (std::thread& worker : workers) worker.join();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace bench
