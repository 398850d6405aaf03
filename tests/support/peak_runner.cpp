// psarc_peak_runner: one psarc-host command run in this fresh process, through the host's own
// entry points and the module beside this program, then the process's peak memory and what it
// held before the command written to PEAK_FILE ("PEAK BEFORE", in bytes), so that a test can
// hold the command's whole cost against a bound.
//
//   psarc_peak_runner PEAK_FILE list ARCHIVE
//   psarc_peak_runner PEAK_FILE test ARCHIVE
//   psarc_peak_runner PEAK_FILE extract ARCHIVE DIR
//   psarc_peak_runner PEAK_FILE hold MIB      (takes and fills MIB mebibytes: the probe's check)
//
// Exit status: the command's own; 64 for a usage error; 65 when the module does not load.

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/peak_memory.h"
#include "tools/common/archive/plugin_module.h"
#include "tools/common/system/standard_output_mode.h"
#include "tools/common/system/write_failures.h"
#include "tools/psarc-host/commands/command_guard.h"
#include "tools/psarc-host/commands/commands.h"

namespace {

constexpr int kUsage = 64;
constexpr int kNoModule = 65;
// The most workers test and extract take by default, so that the figure is the one a user's
// machine of many processors sees, whatever this machine has.
constexpr unsigned kJobs = 8;

// Memory the process takes and writes to, so that every page of it is in use.
int Hold(const std::string& mebibytes) {
  const std::size_t bytes = static_cast<std::size_t>(std::stoul(mebibytes)) << 20;
  if (bytes == 0) return kUsage;
  std::vector<char> held(bytes, 1);
  // Read back, so that the compiler keeps the writes.
  return held[bytes / 2] == 1 ? 0 : 1;
}

int RunCommand(const std::string& command, const std::string& archive, const std::string& folder) {
  PluginModule plugin;
  std::string error;
  if (!plugin.Load(PluginModule::DefaultPath(), &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return kNoModule;
  }
  return host::RunGuarded([&] {
    if (command == "list") {
      host::ListOptions options;
      options.archive = archive;
      return host::RunList(plugin, options);
    }
    host::ExtractOptions options;
    options.mode = command == "test" ? host::ExtractMode::kTest : host::ExtractMode::kExtract;
    options.archive = archive;
    options.folder = folder;
    options.jobs = kJobs;
    options.quiet = true;
    return host::RunExtract(plugin, options);
  });
}

}  // namespace

int main(int argc, char** argv) {
  // What the process holds before the command (its runtime, and under Wine Wine's own), so
  // that the command's cost can be told from it.
  const std::uint64_t before = testing_support::MemoryInUse();
  if (argc < 4) return kUsage;
  const std::string peak_file = argv[1];
  const std::string command = argv[2];
  int status = kUsage;
  if (command == "hold" && argc == 4) {
    status = Hold(argv[3]);
  } else if ((command == "list" || command == "test") && argc == 4) {
    host::UseBinaryStandardStreams();
    host::TakeFailedWritesAsErrors();
    status = RunCommand(command, argv[3], "");
  } else if (command == "extract" && argc == 5) {
    host::UseBinaryStandardStreams();
    host::TakeFailedWritesAsErrors();
    status = RunCommand(command, argv[3], argv[4]);
  } else {
    return kUsage;
  }
  std::ofstream peak(peak_file, std::ios::binary | std::ios::trunc);
  peak << testing_support::PeakMemory() << " " << before << "\n";
  return status;
}
