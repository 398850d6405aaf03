// Writes a test archive whose entries carry the names given, for tests that drive psarc-host as
// a program. Each entry holds its own name; FILLER more entries of 64 KiB each follow, so that
// an extraction takes long enough to draw its progress.
//   write_named_archive ARCHIVE FILLER NAME...     (\xHH in a NAME stands for that byte)

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "psarc/format.h"
#include "tools/archive_builder/archive_builder.h"

namespace {

std::string Unescape(const std::string& text) {
  std::string bytes;
  for (std::size_t at = 0; at < text.size(); ++at) {
    if (text.compare(at, 2, "\\x") == 0 && at + 4 <= text.size()) {
      bytes += static_cast<char>(std::strtoul(text.substr(at + 2, 2).c_str(), nullptr, 16));
      at += 3;
    } else {
      bytes += text[at];
    }
  }
  return bytes;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fputs("usage: write_named_archive ARCHIVE FILLER NAME...\n", stderr);
    return 1;
  }
  std::vector<archive_builder::NamedFile> files;
  for (int i = 3; i < argc; ++i) {
    const std::string name = Unescape(argv[i]);
    files.push_back({name, archive_builder::Bytes(name.begin(), name.end())});
  }
  const int filler = std::atoi(argv[2]);
  for (int i = 0; i < filler; ++i) {
    files.push_back({"filler/" + std::to_string(i) + ".bin",
                     archive_builder::PatternBytes(psarc::kAcceptedBlockSize,
                                                   static_cast<std::uint32_t>(i))});
  }
  const archive_builder::BuiltArchive built = archive_builder::BuildNamedArchive(files);
  std::ofstream out(argv[1], std::ios::binary);
  out.write(reinterpret_cast<const char*>(built.bytes.data()),
            static_cast<std::streamsize>(built.bytes.size()));
  return out ? 0 : 1;
}
