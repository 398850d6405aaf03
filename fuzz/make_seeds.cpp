// Writes the seed corpus for psarc_fuzz, built with the project's archive builder.
//   make_seeds DIR

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "tools/archive_builder/archive_builder.h"

namespace {

void Write(const std::string& folder, const std::string& name, const archive_builder::Bytes& bytes) {
  std::ofstream out(folder + "/" + name, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_seeds DIR\n");
    return 1;
  }
  const std::string folder = argv[1];
  using archive_builder::Storage;
  Write(folder, "three-files", archive_builder::BuildNamedArchive({
                                   {"docs/readme.txt", archive_builder::PatternBytes(300, 1)},
                                   {"data/two-blocks.bin", archive_builder::PatternBytes(65536 + 200, 2)},
                                   {"/abs/../x.raw", archive_builder::NoiseBytes(100, 3)},
                               }).bytes);
  Write(folder, "names-only", archive_builder::BuildArchive({archive_builder::EntryOf(
                                   {'a', '\n', 'b'}, Storage::kRaw)}).bytes);
  Write(folder, "empty", archive_builder::BuildArchive({}).bytes);
  archive_builder::ArchiveOptions older_layout;
  older_layout.toc_length_counts_header = false;
  Write(folder, "mixed-levels",
        archive_builder::BuildArchive({archive_builder::EntryOf({'x', '\n', 'y', '\n'}, Storage::kZlib, 1),
                               archive_builder::EntryOf(archive_builder::PatternBytes(500, 4), Storage::kZlib, 6),
                               archive_builder::EntryOf(archive_builder::NoiseBytes(700, 5), Storage::kRaw)},
                              older_layout)
            .bytes);
  return 0;
}
