// psarc-host: a host for the plug-in that drives it the way a host application does, and an
// extractor in its own right. `psarc-host --help` lists the commands.

#include <CLI/CLI.hpp>
#include <cstdio>
#include <string>
#include <vector>

#include "tools/psarc-host/archive/plugin_module.h"
#include "tools/psarc-host/commands/command_guard.h"
#include "tools/psarc-host/commands/commands.h"
#include "tools/psarc-host/console/console.h"
#include "tools/psarc-host/console/display_text.h"
#include "tools/psarc-host/console/exit_status.h"
#include "tools/psarc-host/system/command_line.h"
#include "tools/psarc-host/system/standard_output_mode.h"

namespace {

constexpr char kPatternHelp[] =
    "PATTERN (extract, test, list):\n"
    "  with no /   the last part of a name at any depth: *.xml selects every XML file\n"
    "  with a /    the whole name; * and ? within a folder, ** across folders:\n"
    "              songs/arr/*.xml, **/arr/*.xml\n"
    "  #N          the entry at index N (as cat takes it)\n"
    "  ./PATTERN   anchored at the top: ./*.xml; also reaches a name that itself begins\n"
    "              with #: ./#1.txt\n"
    "Entry 0, the names block, is extracted and tested only when named: NamesBlock.bin or #0.\n"
    "On Windows \\ separates folders as / does, and letter case is ignored.";

// An option that only some commands take; it may stand before or after the command.
struct CommandOption {
  CLI::Option* option;
  std::vector<const CLI::App*> commands;
};

// Refuses an option given with a command that does not take it; true when all is well.
bool OptionsFitCommand(const std::vector<CommandOption>& options, const CLI::App* command) {
  for (const CommandOption& entry : options) {
    if (entry.option->count() == 0) continue;
    bool taken = false;
    for (const CLI::App* taker : entry.commands) taken = taken || taker == command;
    if (taken) continue;
    host::WriteText(host::Stream::kErr, "psarc-host: " + entry.option->get_name() +
                                            " is not an option of " + command->get_name() + "\n");
    return false;
  }
  return true;
}

int Run(int argc, char** argv) {
  // Listings and entry bytes go out exactly as they are, LF line ends on every platform.
  host::UseBinaryStdout();

  CLI::App app("Lists, tests and extracts PSARC archives through the psarc plug-in.\n"
               "Exit status: 0 success; 1 usage or I/O error; 2 not recognised; 3 the plug-in "
               "cannot read the archive or an entry; 4 memory could not be obtained (by the plug-in or by psarc-host).",
               "psarc-host");
  // Paths such as /data/a.psarc are arguments, not Windows-style options; subcommands made
  // after this inherit it, and the rest set here.
  app.allow_windows_style_options(false);
  // -h is list's human-readable sizes.
  app.set_help_flag("--help", "print this help and exit");
  // Every option belongs to the program, so that it may come before the command or after it.
  app.fallthrough();
  app.require_subcommand(0, 1);
  app.footer(kPatternHelp);

  std::string plugin_path = PluginModule::DefaultPath();
  app.add_option("--plugin", plugin_path, "the plug-in module to load (default: beside psarc-host)")
      ->type_name("PATH");
  bool show_version = false;
  app.add_flag("--version", show_version, "print the host's version and the plug-in's");

  host::ExtractOptions extract_options;
  bool quiet = false;
  bool verbose = false;
  CLI::Option* jobs = app.add_option("-j,--jobs", extract_options.jobs,
                                     "N workers, 1 to 1024 (default: one per processor, at most 8 for extract)")
                          ->type_name("N")
                          ->check(CLI::Range(1u, 1024u).description(""))
                          ->group("Options of extract and test");
  CLI::Option* quiet_flag = app.add_flag("-q,--quiet", quiet, "print nothing but errors")
                                ->group("Options of extract and test");
  CLI::Option* verbose_flag =
      app.add_flag("-v,--verbose", verbose, "name each file as it is written (each entry tested)")
          ->group("Options of extract and test");
  CLI::Option* skip_existing =
      app.add_flag("--skip-existing", extract_options.skip_existing,
                   "keep files that were in DIR before; by default they are replaced")
          ->group("Options of extract");

  host::ListOptions list_options;
  bool tsv = false;
  bool json = false;
  CLI::Option* tsv_flag =
      app.add_flag("--tsv", tsv,
                   "tab-separated: index, size, stored_size, data_offset, first_block, name")
          ->group("Options of list");
  CLI::Option* json_flag =
      app.add_flag("--json", json,
                   "one JSON document; a name that is no UTF-8 also comes as its bytes in name_hex")
          ->group("Options of list");
  CLI::Option* human_flag = app.add_flag("-h,--human-readable", list_options.human_sizes,
                                         "sizes in the table as 1.5K, 23M, 4.0G")
                                ->group("Options of list");

  CLI::App* info = app.add_subcommand(
      "info", "the archive's header and sizes; with no ARCHIVE, the plug-in's info record");
  std::string info_archive;
  info->add_option("ARCHIVE", info_archive, "the archive")->type_name("");

  CLI::App* list = app.add_subcommand(
      "list", "list the entries of ARCHIVE (those a PATTERN selects, if any), then their totals");
  list->add_option("ARCHIVE", list_options.archive, "the archive")->type_name("")->required();
  list->add_option("PATTERN", list_options.patterns, "entries to list, as extract selects them")
      ->type_name("");

  CLI::App* extract = app.add_subcommand(
      "extract", "extract the entries of ARCHIVE (those a PATTERN selects, if any) into DIR");
  extract->add_option("ARCHIVE", extract_options.archive, "the archive")->type_name("")->required();
  extract->add_option("DIR", extract_options.folder, "the output folder")
      ->type_name("")
      ->required();
  extract->add_option("PATTERN", extract_options.patterns, "entries to extract")->type_name("");

  CLI::App* test = app.add_subcommand(
      "test", "decode the entries of ARCHIVE (those a PATTERN selects, if any), write nothing");
  std::string test_archive;
  std::vector<std::string> test_patterns;
  test->add_option("ARCHIVE", test_archive, "the archive")->type_name("")->required();
  test->add_option("PATTERN", test_patterns, "entries to test")->type_name("");

  CLI::App* cat = app.add_subcommand("cat", "write one entry's bytes to standard output");
  std::string cat_archive;
  std::string cat_entry;
  cat->add_option("ARCHIVE", cat_archive, "the archive")->type_name("")->required();
  cat->add_option("ENTRY", cat_entry,
                  "a listed name, #N for the entry at index N, or ./ and a name that begins with #")
      ->required()
      ->type_name("");

  const std::vector<std::string> arguments = host::Utf8Arguments(argc, argv);
  std::vector<const char*> utf8_argv;
  for (const std::string& argument : arguments) utf8_argv.push_back(argument.c_str());
  try {
    app.parse(static_cast<int>(utf8_argv.size()), utf8_argv.data());
  } catch (const CLI::CallForHelp&) {
    // Every command with every option, on one page.
    std::fputs(app.help("", CLI::AppFormatMode::All).c_str(), stdout);
    return host::kExitSuccess;
  } catch (const CLI::ParseError& error) {
    const int exit = app.exit(error);
    return exit == 0 ? host::kExitSuccess : host::kExitUsageOrIo;
  }
  if (!show_version && app.get_subcommands().empty()) {
    // "psarc-host -h" alone is a request for help, as it is everywhere else.
    const bool asked = human_flag->count() > 0;
    std::fputs(app.help("", CLI::AppFormatMode::All).c_str(), asked ? stdout : stderr);
    return asked ? host::kExitSuccess : host::kExitUsageOrIo;
  }
  if (!show_version) {
    const std::vector<CommandOption> options = {{jobs, {extract, test}},
                                                {quiet_flag, {extract, test}},
                                                {verbose_flag, {extract, test}},
                                                {skip_existing, {extract}},
                                                {tsv_flag, {list}},
                                                {json_flag, {list}},
                                                {human_flag, {list}}};
    if (!OptionsFitCommand(options, app.get_subcommands().front())) return host::kExitUsageOrIo;
  }
  // An empty DIR names no folder.
  if (extract->parsed() && extract_options.folder.empty()) {
    std::fputs("psarc-host: extract needs a DIR that is not empty\n", stderr);
    return host::kExitUsageOrIo;
  }
  if (json && tsv) {
    std::fputs("psarc-host: list takes --tsv or --json, not both\n", stderr);
    return host::kExitUsageOrIo;
  }
  if (list_options.human_sizes && (json || tsv)) {
    std::fputs("psarc-host: -h is for the table; --tsv and --json give exact sizes\n", stderr);
    return host::kExitUsageOrIo;
  }
  if (quiet && verbose) {
    std::fputs("psarc-host: -q and -v exclude each other\n", stderr);
    return host::kExitUsageOrIo;
  }

  PluginModule plugin;
  std::string error;
  const bool loaded = plugin.Load(plugin_path, &error);
  if (show_version) return host::RunVersion(loaded ? &plugin : nullptr, error);
  if (!loaded) {
    host::WriteText(host::Stream::kErr, "psarc-host: " + host::EscapeControls(error) + "\n");
    return host::kExitUsageOrIo;
  }
  if (info->parsed()) {
    return info_archive.empty() ? host::RunInfo(plugin)
                                : host::RunArchiveInfo(plugin, info_archive);
  }
  if (list->parsed()) {
    list_options.format = json  ? host::ListFormat::kJson
                          : tsv ? host::ListFormat::kTsv
                                : host::ListFormat::kTable;
    return host::RunList(plugin, list_options);
  }
  extract_options.quiet = quiet;
  extract_options.verbose = verbose;
  if (extract->parsed()) return host::RunExtract(plugin, extract_options);
  if (test->parsed()) {
    host::ExtractOptions test_options;
    test_options.mode = host::ExtractMode::kTest;
    test_options.archive = test_archive;
    test_options.patterns = test_patterns;
    test_options.jobs = extract_options.jobs;
    test_options.quiet = quiet;
    test_options.verbose = verbose;
    return host::RunExtract(plugin, test_options);
  }
  return host::RunCat(plugin, cat_archive, cat_entry);
}

}  // namespace

int main(int argc, char** argv) {
  return host::RunGuarded([&] { return Run(argc, argv); });
}
