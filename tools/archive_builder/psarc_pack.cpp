// psarc-pack: packs every regular file under FOLDER into a PSARC archive with zlib blocks, for
// tests and benchmarks. Names are the files' paths below FOLDER, '/'-separated, in sorted order.
//   psarc-pack [--level N | --raw] ARCHIVE FOLDER

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tools/archive_builder/archive_builder.h"

namespace {

int Usage() {
  std::fputs("usage: psarc-pack [--level N | --raw] ARCHIVE FOLDER\n", stderr);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  int level = 6;
  fixture::Storage storage = fixture::Storage::kSmallest;
  while (!args.empty() && args[0].rfind("--", 0) == 0) {
    if (args[0] == "--raw") {
      storage = fixture::Storage::kRaw;
      args.erase(args.begin());
    } else if (args[0] == "--level" && args.size() >= 2) {
      level = std::atoi(args[1].c_str());
      args.erase(args.begin(), args.begin() + 2);
    } else {
      return Usage();
    }
  }
  if (args.size() != 2) return Usage();
  const std::filesystem::path folder = args[1];

  std::vector<std::filesystem::path> files;
  std::error_code error;
  for (const auto& item : std::filesystem::recursive_directory_iterator(
           folder, std::filesystem::directory_options::skip_permission_denied, error)) {
    if (item.is_regular_file(error) && !item.is_symlink(error)) files.push_back(item.path());
  }
  if (error) {
    std::fprintf(stderr, "psarc-pack: %s: %s\n", folder.string().c_str(), error.message().c_str());
    return 1;
  }
  std::sort(files.begin(), files.end());

  std::string names;
  std::vector<fixture::EntrySpec> entries(1);
  for (const auto& path : files) {
    std::ifstream in(path, std::ios::binary);
    const fixture::Bytes contents((std::istreambuf_iterator<char>(in)),
                                  std::istreambuf_iterator<char>());
    if (!in && !in.eof()) {
      std::fprintf(stderr, "psarc-pack: cannot read %s\n", path.string().c_str());
      return 1;
    }
    names += std::filesystem::relative(path, folder).generic_string() + "\n";
    entries.push_back(fixture::EntryOf(contents, storage, level));
  }
  entries[0] = fixture::EntryOf(fixture::Bytes(names.begin(), names.end()),
                                fixture::Storage::kSmallest, 9);
  const fixture::BuiltArchive built = fixture::BuildArchive(entries);
  std::ofstream out(args[0], std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(built.bytes.data()),
            static_cast<std::streamsize>(built.bytes.size()));
  if (!out) {
    std::fprintf(stderr, "psarc-pack: cannot write %s\n", args[0].c_str());
    return 1;
  }
  return 0;
}
