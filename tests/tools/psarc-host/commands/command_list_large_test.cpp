// A listing of two million entries in the 32-bit host: the records are used where the plug-in
// left them, which 1.1 GiB of records leaves room for, where a second copy did not.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/stdout_to_file.h"
#include "tests/support/temp_file.h"
#include "tools/archive_builder/archive_builder.h"
#include "tools/common/archive/plugin_module.h"
#include "tools/common/console/exit_status.h"
#include "tools/psarc-host/commands/commands.h"

namespace {

constexpr std::uint32_t kEntries = 2000000;

std::string NameOf(std::uint32_t index) { return "e/" + std::to_string(index); }

// Empty entries: they have no blocks, so the archive is its table of contents and names.
std::string WriteManyEntryArchive() {
  std::string names;
  for (std::uint32_t i = 0; i < kEntries; ++i) names += NameOf(i) + "\n";
  std::vector<archive_builder::EntrySpec> entries(kEntries + 1);
  entries[0] = archive_builder::EntryOf(archive_builder::Bytes(names.begin(), names.end()),
                                archive_builder::Storage::kZlib, 1);
  return testing_support::WriteTempFile(archive_builder::BuildArchive(entries).bytes);
}

// Guards against copying the plug-in's block of records, with which the 32-bit host runs out of
// memory (std::bad_alloc, exit status 1) before it prints a line.
TEST(LargeListingTest, TwoMillionEntriesAreListed) {
  PluginModule plugin;
  std::string error;
  ASSERT_TRUE(plugin.Load(PluginModule::DefaultPath(), &error)) << error;
  const std::string archive = WriteManyEntryArchive();
  const std::string listing = archive + ".tsv";
  host::ListOptions options;
  options.archive = archive;
  options.format = host::ListFormat::kTsv;
  int status = -1;
  {
    testing_support::StdoutToFile to_file(listing);
    status = host::RunList(plugin, options);
  }
  std::filesystem::remove(archive);
  EXPECT_EQ(status, host::kExitSuccess);

  std::ifstream in(listing, std::ios::binary);
  std::string line;
  std::uint32_t lines = 0;
  std::string last;
  while (std::getline(in, line)) {
    ++lines;
    last.swap(line);
  }
  in.close();
  std::filesystem::remove(listing);
  // The names block, then every entry.
  EXPECT_EQ(lines, kEntries + 1);
  // index, size and stored size, then the name.
  EXPECT_EQ(last.substr(0, last.find('\t', last.find('\t', last.find('\t') + 1) + 1)),
            std::to_string(kEntries) + "\t0\t0");
  EXPECT_EQ(last.substr(last.rfind('\t') + 1), NameOf(kEntries - 1));
}

}  // namespace
