// psarc-host's commands with the N-th allocation failing, in turn (the global operator new of
// this test program fails it, for the host and the plug-in module alike): each run ends with
// status 0 or 4, never 1 and never a crash.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/allocation_failures.h"
#include "tests/support/stdout_to_file.h"
#include "tests/support/temp_file.h"
#include "tools/archive_builder/archive_builder.h"
#include "tools/common/archive/plugin_module.h"
#include "tools/common/console/exit_status.h"
#include "tools/psarc-host/commands/command_guard.h"
#include "tools/psarc-host/commands/commands.h"

namespace {

struct CommandCase {
  const char* name;
  std::function<int(const PluginModule&, const std::string&)> run;
};

std::vector<CommandCase> Commands() {
  const auto list = [](host::ListFormat format) {
    return [format](const PluginModule& plugin, const std::string& archive) {
      host::ListOptions options;
      options.archive = archive;
      options.format = format;
      return host::RunList(plugin, options);
    };
  };
  return {{"list", list(host::ListFormat::kTable)},
          {"list --json", list(host::ListFormat::kJson)},
          {"test", [](const PluginModule& plugin, const std::string& archive) {
             host::ExtractOptions options;
             options.mode = host::ExtractMode::kTest;
             options.archive = archive;
             options.jobs = 2;
             return host::RunExtract(plugin, options);
           }},
          {"extract", [](const PluginModule& plugin, const std::string& archive) {
             host::ExtractOptions options;
             options.archive = archive;
             options.folder = archive + ".d";
             options.jobs = 2;
             return host::RunExtract(plugin, options);
           }},
          {"cat", [](const PluginModule& plugin, const std::string& archive) {
             return host::CatEntry(plugin, archive, "d/b.txt");
           }}};
}

// Guards against a std::bad_alloc in psarc-host's own code reaching main and ending the run with
// status 1, as if it were a usage error.
TEST(HostMemoryTest, EveryFailedAllocationEndsWithStatus4) {
  PluginModule plugin;
  std::string error;
  ASSERT_TRUE(plugin.Load(PluginModule::DefaultPath(), &error)) << error;
  const std::string archive = testing_support::WriteTempFile(
      archive_builder::BuildNamedArchive({{"a.txt", archive_builder::PatternBytes(70000, 1)},
                                  {"d/b.txt", archive_builder::PatternBytes(3000, 2)}})
          .bytes);
  const std::string output = archive + ".out";
  for (const CommandCase& command : Commands()) {
    SCOPED_TRACE(command.name);
    // Made before any allocation is to fail: only the command's own may.
    const std::function<int()> run = [&] { return command.run(plugin, archive); };
    std::uint64_t allocations = 0;
    int clean = -1;
    {
      testing_support::StdoutToFile to_file(output);
      testing_support::ScopedAllocationFailure none(0);
      clean = host::RunGuarded(run);
      allocations = testing_support::AllocationsSeen();
    }
    ASSERT_EQ(clean, host::kExitSuccess);
    ASSERT_GT(allocations, 0u);
    std::uint64_t out_of_memory = 0;
    for (std::uint64_t nth = 1; nth <= allocations; ++nth) {
      int status = -1;
      {
        testing_support::StdoutToFile to_file(output);
        testing_support::ScopedAllocationFailure failing(nth);
        status = host::RunGuarded(run);
      }
      EXPECT_TRUE(status == host::kExitSuccess || status == host::kExitNoMemory)
          << "allocation " << nth << " of " << allocations << ": status " << status;
      if (status == host::kExitNoMemory) ++out_of_memory;
    }
    EXPECT_GT(out_of_memory, 0u);
  }
  std::filesystem::remove_all(archive + ".d");
  std::filesystem::remove(archive);
  std::filesystem::remove(output);
}

}  // namespace
