// Writes the seed corpus for psarc_fuzz, built with the project's archive builder.
//   make_seeds DIR

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "tools/archive_builder/archive_builder.h"

namespace {

void Write(const std::string& folder, const std::string& name, const fixture::Bytes& bytes) {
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
  using fixture::Storage;
  Write(folder, "three-files", fixture::BuildNamedArchive({
                                   {"docs/readme.txt", fixture::PatternBytes(300, 1)},
                                   {"data/two-blocks.bin", fixture::PatternBytes(65536 + 200, 2)},
                                   {"/abs/../x.raw", fixture::NoiseBytes(100, 3)},
                               }).bytes);
  Write(folder, "names-only", fixture::BuildArchive({fixture::EntryOf(
                                   {'a', '\n', 'b'}, Storage::kRaw)}).bytes);
  Write(folder, "empty", fixture::BuildArchive({}).bytes);
  fixture::ArchiveOptions older_layout;
  older_layout.toc_length_counts_header = false;
  Write(folder, "mixed-levels",
        fixture::BuildArchive({fixture::EntryOf({'x', '\n', 'y', '\n'}, Storage::kZlib, 1),
                               fixture::EntryOf(fixture::PatternBytes(500, 4), Storage::kZlib, 6),
                               fixture::EntryOf(fixture::NoiseBytes(700, 5), Storage::kRaw)},
                              older_layout)
            .bytes);
  return 0;
}
