// Writes the seed corpus for psarc_fuzz, built with the project's archive builder.
//   make_seeds DIR

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "fuzz/forged_record.h"
#include "tests/support/sample_archives.h"
#include "tests/support/zlib_stream_file.h"
#include "tools/archive_builder/archive_builder.h"

namespace {

void Write(const std::string& folder, const std::string& name, const archive_builder::Bytes& bytes) {
  std::ofstream out(folder + "/" + name, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// `archive` followed by the bytes that forge `forgery`, which leave the archive as it was.
archive_builder::Bytes WithForgery(archive_builder::Bytes archive, const forged_record::Forgery& forgery) {
  const std::vector<std::uint8_t> tail = forged_record::EncodeForgery(forgery);
  archive.insert(archive.end(), tail.begin(), tail.end());
  return archive;
}

// Hands listed record `index` over again as it was listed.
forged_record::Forgery AsListed(std::uint8_t index) {
  forged_record::Forgery forgery;
  forgery.base_index = index;
  return forgery;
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

  // Files that are one zlib stream as long as what it inflates to, stored raw as writers store
  // them: alone, and as the short last block of an entry.
  const archive_builder::Bytes stream = testing_support::ZlibStreamAsLongAsItsInput(3000);
  archive_builder::Bytes stream_last = archive_builder::PatternBytes(65536, 6);
  const archive_builder::Bytes last_block = testing_support::ZlibStreamAsLongAsItsInput(1000, 1);
  stream_last.insert(stream_last.end(), last_block.begin(), last_block.end());
  Write(folder, "stream-files",
        WithForgery(archive_builder::BuildArchive(
                        {archive_builder::EntryOf({'s', '\n', 'l', '\n'}, Storage::kSmallest),
                         archive_builder::EntryOf(stream, Storage::kSmallest),
                         archive_builder::EntryOf(stream_last, Storage::kSmallest)})
                        .bytes,
                    AsListed(1)));

  // A record of another format claiming more bytes than the host handed over, after a listing
  // and without one.
  const archive_builder::BuiltArchive three = archive_builder::BuildNamedArchive(
      {{"a.txt", archive_builder::PatternBytes(300, 7)}, {"b.bin", archive_builder::NoiseBytes(900, 8)}});
  forged_record::Forgery other_format = AsListed(2);
  other_format.mask = forged_record::kFormatId | forged_record::kSize;
  other_format.format_id = 7;
  other_format.size = three.entries[2].stored_size + 4096;
  Write(folder, "forged-other-format", WithForgery(three.bytes, other_format));
  forged_record::Forgery unlisted;
  unlisted.mask = forged_record::kFormatId | forged_record::kSize | forged_record::kStoredSize |
                  forged_record::kDataOffset;
  unlisted.format_id = 2;
  unlisted.size = 5000;
  unlisted.stored_size = 100;
  Write(folder, "forged-without-listing", WithForgery(archive_builder::NoiseBytes(100, 9), unlisted));

  // A names block of line feeds for one entry, 32 MiB decoded from a few dozen kilobytes, of
  // which the listing needs the first line.
  Write(folder, "names-of-line-feeds",
        WithForgery(archive_builder::BuildArchive(
                        {testing_support::NamesBlockOfLineFeeds(512 * 65536 - 1),
                         archive_builder::EntryOf({'x'}, Storage::kRaw)})
                        .bytes,
                    AsListed(1)));
  return 0;
}
