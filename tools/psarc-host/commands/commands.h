#pragma once

// commands/: the command line and the commands it runs; the top of the host's stack, over
// output, run, selection and console, and the tools' common base.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tools/common/archive/plugin_module.h"
#include "tools/psarc-host/commands/command_line.h"

// The commands of psarc-host; each returns the process's exit status. Each command declares
// on the command line, beside its code, its operands, the options it takes and their checks
// (the ...On functions), so that the program's entry point only routes.
namespace host {

std::unique_ptr<Command> InfoCommandOn(CommandLine& line);
std::unique_ptr<Command> ListCommandOn(CommandLine& line);
// extract and test, which share --jobs, -q and -v.
std::vector<std::unique_ptr<Command>> ExtractAndTestOn(CommandLine& line);
std::unique_ptr<Command> CatCommandOn(CommandLine& line);

// The plug-in's info record and file patterns.
int RunInfo(const PluginModule& plugin);
// The archive's own facts: its header's fields and flags, its entries and their sizes.
int RunArchiveInfo(const PluginModule& plugin, const std::string& archive);
// The host's version, then the plug-in's name and version as it reports them; with no plug-in
// (null), why it could not be loaded.
int RunVersion(const PluginModule* plugin, const std::string& load_error);

enum class ListFormat { kTable, kTsv, kJson };
struct ListOptions {
  std::string archive;
  ListFormat format = ListFormat::kTable;
  std::vector<std::string> patterns;  // none: every entry, the names block included
  bool human_sizes = false;           // the table's sizes as 1.5K, 23M
  bool header = false;                // --tsv: a first row naming the fields
};
int RunList(const PluginModule& plugin, const ListOptions& options);

// Entries larger than this go to the plug-in as spans of their blocks of at most this many bytes,
// decoded on every processor and written in order, so that an entry of any size costs a few
// spans a processor of memory.
constexpr std::uint64_t kDefaultSpanBytes = std::uint64_t{2} << 20;

// test decodes every selected entry as extract does and writes nothing.
enum class ExtractMode { kExtract, kTest };

// What becomes of a file in DIR from before the run whose bytes differ from its entry's; one
// that holds them already is left as it is, whatever is asked.
enum class EarlierFiles {
  kKeepAndTell,  // kept, as nobody can be asked: counted, told in one line, exit status 1
  kAsk,          // asked on the terminal, file by file (yes, no, all, none, rename)
  kReplace,      // --overwrite, -y
  kKeep,         // --skip-existing: kept without a word; their entries are not even decoded
};
struct ExtractOptions {
  ExtractMode mode = ExtractMode::kExtract;
  std::string archive;
  std::string folder;                 // DIR; not used by test
  std::vector<std::string> patterns;  // none: every entry but the names block
  unsigned jobs = 0;                  // 0: one per processor, at most 8 for extract
  EarlierFiles earlier_files = EarlierFiles::kKeepAndTell;
  bool folder_named_after_archive = false;  // DIR not given: the summary names the folder
  bool quiet = false;    // nothing on standard error but errors
  bool verbose = false;  // each file named as it is written (each entry as it is tested)
  std::uint64_t span_bytes = kDefaultSpanBytes;  // at least a block
  std::uint64_t memory_budget = 0;  // decoded bytes in flight; 0: MemoryBudget::ForThisProcess
};
int RunExtract(const PluginModule& plugin, const ExtractOptions& options);
// The workers of a run whose options give no jobs, each with a writer of its own for extract.
unsigned DefaultJobs(ExtractMode mode);
// Archives given alone, as Explorer passes those dropped on the program: each extracted into the
// folder named after it, beside it, with a summary of its own; the worst status.
int RunDropped(const PluginModule& plugin, const std::vector<std::string>& archives);

// ENTRY: a listed name, #N for the entry at index N, or ./ and a name that begins with #.
int CatEntry(const PluginModule& plugin, const std::string& archive, const std::string& entry,
           std::uint64_t span_bytes = kDefaultSpanBytes);

}  // namespace host
