// An entry far larger than a 32-bit host could hold three copies of: the plug-in decodes it
// straight into the host's block and the host writes it from there, so it extracts whole.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/temp_file.h"
#include "tools/archive_builder/archive_builder.h"
#include "tools/psarc-host/archive/plugin_module.h"
#include "tools/psarc-host/commands/commands.h"
#include "tools/psarc-host/console/exit_status.h"

namespace {

constexpr std::uint32_t kBlocks = 10240 + 160;  // 650 MiB
constexpr char kNames[] = "large.bin\n";

// Block i of the entry: text and noise by turns, different in every block.
archive_builder::Bytes BlockOf(std::uint32_t index) {
  return index % 2 == 0 ? archive_builder::PatternBytes(archive_builder::kBlockSize, index)
                        : archive_builder::NoiseBytes(archive_builder::kBlockSize, index);
}

void PutBe(std::ofstream& out, std::uint64_t value, unsigned width) {
  for (unsigned i = 0; i < width; ++i) out.put(static_cast<char>(value >> (8 * (width - 1 - i))));
}

// Written block by block: the archive is larger than this test may hold in memory.
std::string WriteLargeArchive() {
  const std::string path = testing_support::WriteTempFile({});
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  const std::uint64_t names_length = sizeof kNames - 1;
  const std::uint32_t toc_length = 2 * 30 + 2 * (1 + kBlocks);
  const std::uint64_t names_offset = 32 + toc_length;
  out.write("PSAR", 4);
  PutBe(out, 0x00010004, 4);
  out.write("zlib", 4);
  for (std::uint64_t field : {std::uint64_t{toc_length}, std::uint64_t{30}, std::uint64_t{2},
                              std::uint64_t{archive_builder::kBlockSize}, std::uint64_t{0}}) {
    PutBe(out, field, 4);
  }
  const auto toc_entry = [&](std::uint32_t first_block, std::uint64_t size, std::uint64_t at) {
    for (int i = 0; i < 16; ++i) out.put(0);
    PutBe(out, first_block, 4);
    PutBe(out, size, 5);
    PutBe(out, at, 5);
  };
  toc_entry(0, names_length, names_offset);
  toc_entry(1, std::uint64_t{kBlocks} * archive_builder::kBlockSize, names_offset + names_length);
  PutBe(out, names_length, 2);  // the names block, raw
  for (std::uint32_t i = 0; i < kBlocks; ++i) PutBe(out, 0, 2);  // full raw blocks
  out.write(kNames, static_cast<std::streamsize>(names_length));
  for (std::uint32_t i = 0; i < kBlocks; ++i) {
    const archive_builder::Bytes block = BlockOf(i);
    out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(block.size()));
  }
  if (!out) throw std::runtime_error("cannot write " + path);
  return path;
}

TEST(LargeEntryTest, EntryOfMoreThan600MiBExtractsBytesExact) {
  const std::string module = PluginModule::DefaultPath();
  PluginModule plugin;
  std::string error;
  ASSERT_TRUE(plugin.Load(module, &error)) << error;
  const std::string archive = WriteLargeArchive();
  const std::string folder = archive + ".out";
  host::ExtractOptions options;
  options.archive = archive;
  options.folder = folder;
  const int status = host::RunExtract(plugin, options);
  std::filesystem::remove(archive);
  EXPECT_EQ(status, host::kExitSuccess);

  std::uint32_t matching = 0;
  {
    std::ifstream in(std::filesystem::path(folder) / "large.bin", std::ios::binary);
    archive_builder::Bytes block(archive_builder::kBlockSize);
    for (std::uint32_t i = 0; i < kBlocks; ++i) {
      in.read(reinterpret_cast<char*>(block.data()), static_cast<std::streamsize>(block.size()));
      if (in && block == BlockOf(i)) ++matching;
    }
    EXPECT_EQ(in.peek(), std::char_traits<char>::eof());
  }
  std::filesystem::remove_all(folder);
  EXPECT_EQ(matching, kBlocks);
}

}  // namespace
