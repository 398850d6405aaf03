// Writes the seed corpus for psarc_fuzz and psarc_host_readers_fuzz, built with the project's
// archive builder.
//   make_seeds DIR

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "fuzz/forged_record.h"
#include "psarc/format.h"
#include "tools/archive_builder/archive_builder.h"
#include "tools/archive_builder/shaped_entries.h"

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

// Writes `value` big-endian into `width` bytes at `at`, as the table of contents holds it.
void PutBe(archive_builder::Bytes& bytes, std::size_t at, std::uint64_t value, unsigned width) {
  for (unsigned i = 0; i < width; ++i) {
    bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * (width - 1 - i)));
  }
}

// Points table-of-contents entry `index` at `blocks` of entry `from`'s blocks from its block
// `skip` on, as writers that store equal files once share blocks between entries.
void ShareBlocks(archive_builder::BuiltArchive& built, std::size_t index, std::size_t from,
                 std::uint32_t skip, std::uint32_t blocks) {
  const archive_builder::EntryLayout& at = built.entries[from];
  std::uint64_t skipped = 0;
  for (std::uint32_t k = 0; k < skip; ++k) {
    const std::uint32_t value =
        psarc::ReadBe16(built.bytes.data() + built.table_offset + 2 * (at.first_block + k));
    skipped += value == 0 ? archive_builder::kBlockSize : value;
  }
  const std::uint64_t before = std::uint64_t{skip} * archive_builder::kBlockSize;
  const std::uint64_t size = std::min<std::uint64_t>(
      std::uint64_t{blocks} * archive_builder::kBlockSize, at.size - before);
  const std::size_t entry = psarc::kHeaderSize + psarc::kAcceptedTocEntrySize * index;
  PutBe(built.bytes, entry + psarc::kTocFirstBlockOffset, at.first_block + skip, 4);
  PutBe(built.bytes, entry + psarc::kTocSizeOffset, size, 5);
  PutBe(built.bytes, entry + psarc::kTocDataOffsetOffset, at.data_offset + skipped, 5);
}

archive_builder::Bytes TextBytes(const std::string& text) {
  return archive_builder::Bytes(text.begin(), text.end());
}

// Blocks of 64 KiB that alternate between text (stored as zlib) and noise (stored as full raw
// blocks, whose table value is 0), then a short raw block.
archive_builder::Bytes AlternatingBlocks(unsigned full_blocks, std::size_t tail) {
  archive_builder::Bytes out;
  for (unsigned k = 0; k < full_blocks; ++k) {
    const archive_builder::Bytes piece =
        k % 2 == 0 ? archive_builder::PatternBytes(archive_builder::kBlockSize, 10 + k)
                   : archive_builder::NoiseBytes(archive_builder::kBlockSize, 10 + k);
    out.insert(out.end(), piece.begin(), piece.end());
  }
  const archive_builder::Bytes last = archive_builder::NoiseBytes(tail, 99);
  out.insert(out.end(), last.begin(), last.end());
  return out;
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
  const archive_builder::Bytes stream = archive_builder::ZlibStreamAsLongAsItsInput(3000);
  archive_builder::Bytes stream_last = archive_builder::PatternBytes(65536, 6);
  const archive_builder::Bytes last_block = archive_builder::ZlibStreamAsLongAsItsInput(1000, 1);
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
                        {archive_builder::NamesBlockOfLineFeeds(512 * 65536 - 1),
                         archive_builder::EntryOf({'x'}, Storage::kRaw)})
                        .bytes,
                    AsListed(1)));

  // Large entries that psarc-host cuts into spans: five blocks of zlib and full raw blocks and a
  // short raw one, and 130 blocks, past two of the table's 64-block sampling steps.
  Write(
      folder, "large-entries",
      archive_builder::BuildArchive(
          {archive_builder::EntryOf(TextBytes("big/mixed.bin\nbig/many.bin\n"), Storage::kZlib),
           archive_builder::EntryOf(AlternatingBlocks(5, 100), Storage::kSmallest),
           archive_builder::EntryOf(
               archive_builder::Bytes(130 * archive_builder::kBlockSize + 7, 'z'), Storage::kZlib)})
          .bytes);

  // Names that psarc-host maps before it writes: climbing, anchored, devices, characters Windows
  // refuses, bytes that are no UTF-8, names longer than a record, files where folders are.
  const std::string hostile_names[] = {
      "a", "a/b", "../x", "C:\\y", "con.txt", "a/NUL .txt", "COM\xC2\xB9.txt", "CONOUT$", "lpt3",
      "LPT0.log", "dir./file ", "q<>|?*\".txt", "A", "dup.txt", "dup.txt", "x/../../y",
      "\\\\server\\share\\z", "/abs", "C:", "./.", "", "folder/", "\xFF\xFE.bin",
      std::string(300, 'n'), "CON." + std::string(251, 'x'), std::string(250, 'd') + "/../e"};
  std::vector<archive_builder::NamedFile> hostile;
  for (const std::string& name : hostile_names) {
    hostile.push_back({name, archive_builder::PatternBytes(20, 11)});
  }
  Write(folder, "names-to-map", archive_builder::BuildNamedArchive(hostile).bytes);
  // A zero byte ends the names: the entries after it are named by index.
  Write(folder, "names-with-a-zero",
        archive_builder::BuildNamedArchive(
            {{std::string("first.txt"), archive_builder::PatternBytes(10, 12)},
             {std::string("sec\0ond.txt", 11), archive_builder::PatternBytes(10, 13)},
             {std::string("third.txt"), archive_builder::PatternBytes(10, 14)}})
            .bytes);
  // A names block of two blocks, read a block at a time, with repeated names to move aside.
  std::vector<archive_builder::NamedFile> many;
  for (unsigned k = 0; k < 700; ++k) {
    many.push_back({"folder-" + std::to_string(k % 50) + "/" +
                        std::string(80, static_cast<char>('a' + k % 26)),
                    archive_builder::Bytes(1, static_cast<std::uint8_t>(k))});
  }
  Write(folder, "many-names", archive_builder::BuildNamedArchive(many).bytes);

  // Entries that share regions of the block-length table: one the same blocks as another, one
  // from the middle of them, one their last block alone.
  archive_builder::BuiltArchive shared = archive_builder::BuildArchive(
      {archive_builder::EntryOf(TextBytes("whole\nsame\nmiddle\nlast\n"), Storage::kZlib),
       archive_builder::EntryOf(AlternatingBlocks(4, 300), Storage::kSmallest),
       archive_builder::EntryOf({'s'}, Storage::kRaw),
       archive_builder::EntryOf({'m'}, Storage::kRaw),
       archive_builder::EntryOf({'l'}, Storage::kRaw)});
  ShareBlocks(shared, 2, 1, 0, 5);
  ShareBlocks(shared, 3, 1, 1, 3);
  ShareBlocks(shared, 4, 1, 4, 1);
  Write(folder, "shared-blocks", shared.bytes);
  return 0;
}
