// psarc-pack: packs every regular file under FOLDER into a PSARC archive with zlib blocks, for
// tests and benchmarks. Names are the files' paths below FOLDER, '/'-separated, in byte order.
//   psarc-pack [--level N | --raw] [--force] ARCHIVE FOLDER

#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "tools/archive_builder/folder_packer.h"
#include "tools/archive_builder/pack_command_line.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  archive_builder::PackRequest request;
  std::string problem;
  if (!archive_builder::ParsePackCommandLine(args, &request, &problem)) {
    std::fprintf(stderr, "psarc-pack: %s\n%s", problem.c_str(), archive_builder::kPackUsage);
    return 1;
  }
  try {
    const archive_builder::PackOutcome outcome = archive_builder::PackFolder(request);
    for (const std::string& skipped : outcome.skipped) {
      std::fprintf(stderr, "psarc-pack: skipped %s\n", skipped.c_str());
    }
    if (!outcome.packed) {
      std::fprintf(stderr, "psarc-pack: %s\n", outcome.problem.c_str());
      return 1;
    }
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "psarc-pack: %s\n", failure.what());
    return 1;
  }
  return 0;
}
