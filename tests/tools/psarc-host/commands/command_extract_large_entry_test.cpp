// An entry far larger than a 32-bit host could hold three copies of, and than a span: it goes to
// the plug-in as spans of its blocks, each written as it decodes, and extracts bytes exact.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/temp_file.h"
#include "tools/archive_builder/archive_builder.h"
#include "tools/common/archive/plugin_module.h"
#include "tools/common/console/exit_status.h"
#include "tools/psarc-host/commands/commands.h"

namespace {

constexpr std::uint32_t kBlocks = 10240 + 160;  // 650 MiB
constexpr char kNames[] = "large.bin\n";

// Block i of the entry: text and noise by turns, different in every block.
archive_builder::Bytes BlockOf(std::uint32_t index) {
  return index % 2 == 0 ? archive_builder::PatternBytes(archive_builder::kBlockSize, index)
                        : archive_builder::NoiseBytes(archive_builder::kBlockSize, index);
}

// Written block by block: the archive is larger than this test may hold in memory.
std::string WriteLargeArchive() {
  const std::string path = testing_support::WriteTempFile({});
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  const std::uint64_t names_length = sizeof kNames - 1;
  const std::uint64_t names_offset = archive_builder::HeadLength(2, 1 + std::uint64_t{kBlocks});
  std::vector<archive_builder::TocEntry> toc(2);
  toc[0].size = names_length;
  toc[0].data_offset = names_offset;
  toc[1].first_block = 1;
  toc[1].size = std::uint64_t{kBlocks} * archive_builder::kBlockSize;
  toc[1].data_offset = names_offset + names_length;
  std::vector<std::uint32_t> values(1 + std::size_t{kBlocks}, 0);  // full raw blocks
  values[0] = static_cast<std::uint32_t>(names_length);              // the names block, raw
  const archive_builder::Bytes head = archive_builder::EncodeHead(toc, values, {});
  out.write(reinterpret_cast<const char*>(head.data()), static_cast<std::streamsize>(head.size()));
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
