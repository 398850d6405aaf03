// psarc-host: a host for the plug-in that drives it the way a host application does, and an
// extractor in its own right. `psarc-host --help` lists the commands.

#include <CLI/CLI.hpp>
#include <cstdio>
#include <filesystem>
#include <utility>
#include <string>
#include <vector>

#include "tools/common/archive/plugin_module.h"
#include "tools/common/console/console.h"
#include "tools/common/console/exit_status.h"
#include "tools/common/options/jobs_option.h"
#include "tools/common/system/command_line.h"
#include "tools/common/system/standard_output_mode.h"
#include "tools/common/system/write_failures.h"
#include "tools/psarc-host/commands/command_guard.h"
#include "tools/psarc-host/commands/command_help.h"
#include "tools/psarc-host/commands/command_words.h"
#include "tools/psarc-host/commands/commands.h"
#include "tools/psarc-host/console/messages.h"
#include "tools/psarc-host/console/standard_output.h"

namespace {

using host::CommandOption;

// Refuses an option given with a command that does not take it; true when all is well.
bool OptionsFitCommand(const std::vector<CommandOption>& options, const CLI::App* command) {
  for (const CommandOption& entry : options) {
    if (entry.option->count() == 0 || host::TakesOption(entry, command)) continue;
    host::PrintMessage(entry.option->get_name() + " is not an option of " + command->get_name());
    return false;
  }
  return true;
}

int Run(int argc, char** argv, bool* dropped) {
  // Listings, entry bytes and messages go out exactly as they are, LF line ends on every
  // platform.
  host::UseBinaryStandardStreams();
  host::TakeFailedWritesAsErrors();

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
  app.footer(std::string(host::kPatternHelp) +
             "\n\npsarc-host help COMMAND (or COMMAND --help) shows one command's help. An archive "
             "given alone is extracted into a folder named after it beside it.");

  std::string plugin_path = PluginModule::DefaultPath();
  app.add_option("--plugin", plugin_path, "the plug-in module to load (default: beside psarc-host, else the installed one)")
      ->type_name("PATH");
  bool show_version = false;
  app.add_flag("--version", show_version, "print the host's version and the plug-in's");

  host::ExtractOptions extract_options;
  bool quiet = false;
  bool verbose = false;
  std::string jobs_text;
  CLI::Option* jobs = app.add_option("-j,--jobs", jobs_text,
                                     "N workers, 1 to 1024 (default: one per processor, at most 8 for extract)")
                          ->type_name("N")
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
  CLI::Option* header_flag =
      app.add_flag("--header", list_options.header, "with --tsv: a first row naming the fields")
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
      "extract", "extract the entries of ARCHIVE (those a PATTERN selects, if any) into DIR; "
                 "without DIR into a new folder named after the archive");
  extract->add_option("ARCHIVE", extract_options.archive, "the archive")->type_name("")->required();
  CLI::Option* folder =
      extract->add_option("DIR", extract_options.folder, "the output folder")->type_name("");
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

  const std::vector<CommandOption> options = {{jobs, {extract, test}},
                                              {quiet_flag, {extract, test}},
                                              {verbose_flag, {extract, test}},
                                              {skip_existing, {extract}},
                                              {tsv_flag, {list}},
                                              {header_flag, {list}},
                                              {json_flag, {list}},
                                              {human_flag, {list}}};
  const std::vector<std::pair<const CLI::App*, std::string>> forms = {
      {info, "info [ARCHIVE]"},
      {list, "list [--tsv [--header] | --json | -h] ARCHIVE [PATTERN...]"},
      {extract, "extract [--jobs N] [-q | -v] [--skip-existing] ARCHIVE [DIR [PATTERN...]]"},
      {test, "test [--jobs N] [-q | -v] ARCHIVE [PATTERN...]"},
      {cat, "cat ARCHIVE ENTRY"}};
  // The whole page with every command, or one command's.
  const auto show_help = [&](const std::string& command, host::Stream stream) {
    std::string text = app.help("", CLI::AppFormatMode::All);
    for (const auto& [subcommand, form] : forms) {
      if (subcommand->get_name() == command) text = host::CommandHelp(app, *subcommand, form, options);
    }
    host::WriteText(stream, text);
    return stream == host::Stream::kOut ? host::FinishOutput(host::kExitSuccess)
                                        : host::kExitUsageOrIo;
  };

  std::vector<std::string> arguments = host::Utf8Arguments(argc, argv);
  host::SpellHelpAsHelp(&arguments);
  const std::size_t at = host::OperandPosition(arguments);
  const std::string word = at < arguments.size() ? arguments[at] : "";
  if (word == "help") {
    const std::size_t topic = host::OperandPosition(arguments, at + 1);
    const std::string command = topic < arguments.size() ? arguments[topic] : "";
    if (command.empty() || host::IsCommandName(command)) return show_help(command, host::Stream::kOut);
    host::PrintMessage("unknown command \"" + command + "\"; the commands are " + host::kCommandList);
    return host::kExitUsageOrIo;
  }
  // An archive alone, as Explorer passes one dropped on the program: extracted beside itself.
  if (!word.empty() && !host::IsCommandName(word)) {
    std::error_code no_error;
    *dropped = arguments.size() == 2 && std::filesystem::exists(std::filesystem::u8path(word), no_error);
    if (!*dropped) {
      host::PrintMessage("unknown command \"" + word + "\"; the commands are " + host::kCommandList);
      return host::kExitUsageOrIo;
    }
    arguments = {arguments[0], "extract", word, host::FolderNamedAfter(word, true)};
  }
  // -h is list's human-readable sizes; with another command it asks for that command's help.
  if (!word.empty() && word != "list") {
    for (const std::string& argument : arguments) {
      if (argument == "-h") return show_help(word, host::Stream::kOut);
    }
  }

  std::vector<const char*> utf8_argv;
  for (const std::string& argument : arguments) utf8_argv.push_back(argument.c_str());
  try {
    app.parse(static_cast<int>(utf8_argv.size()), utf8_argv.data());
  } catch (const CLI::CallForHelp&) {
    return show_help(word, host::Stream::kOut);
  } catch (const CLI::ParseError& error) {
    const int exit = app.exit(error);
    return exit == 0 ? host::kExitSuccess : host::kExitUsageOrIo;
  }
  if (!show_version && app.get_subcommands().empty()) {
    // "psarc-host -h" alone is a request for help, as it is everywhere else.
    return show_help("", human_flag->count() > 0 ? host::Stream::kOut : host::Stream::kErr);
  }
  if (!show_version && !OptionsFitCommand(options, app.get_subcommands().front())) {
    return host::kExitUsageOrIo;
  }
  if (jobs->count() > 0 && !host::ParseJobs(jobs_text, &extract_options.jobs)) {
    host::PrintMessage("--jobs takes a number from 1 to 1024, not \"" + jobs_text + "\"");
    return host::kExitUsageOrIo;
  }
  if (extract->parsed() && folder->count() == 0) {
    extract_options.folder = host::FolderNamedAfter(extract_options.archive, false);
    extract_options.folder_named_after_archive = true;
  } else if (extract->parsed()) {
    extract_options.folder_named_after_archive = *dropped;
    // An empty DIR names no folder.
    if (extract_options.folder.empty()) {
      host::PrintMessage("extract needs a DIR that is not empty");
      return host::kExitUsageOrIo;
    }
    std::error_code no_error;
    // "extract A *.xml", as tar takes names after the archive: the pattern would become DIR.
    if (host::ReadsAsPattern(extract_options.folder) &&
        !std::filesystem::exists(std::filesystem::u8path(extract_options.folder), no_error)) {
      host::PrintMessage("DIR \"" + extract_options.folder +
                         "\" is a pattern: give DIR before the patterns (extract ARCHIVE DIR PATTERN...)");
      return host::kExitUsageOrIo;
    }
    if (!std::filesystem::exists(std::filesystem::u8path(extract_options.archive), no_error) &&
        std::filesystem::is_regular_file(std::filesystem::u8path(extract_options.folder), no_error)) {
      host::PrintMessage("there is no archive \"" + extract_options.archive + "\" and \"" +
                         extract_options.folder + "\" is a file: the archive comes first (extract ARCHIVE DIR)");
      return host::kExitUsageOrIo;
    }
  }
  if (json && tsv) {
    host::PrintMessage("list takes --tsv or --json, not both");
    return host::kExitUsageOrIo;
  }
  if (list_options.human_sizes && (json || tsv)) {
    host::PrintMessage("-h is for the table; --tsv and --json give exact sizes");
    return host::kExitUsageOrIo;
  }
  if (list_options.header && !tsv) {
    host::PrintMessage("--header is for --tsv");
    return host::kExitUsageOrIo;
  }
  if (quiet && verbose) {
    host::PrintMessage("-q and -v exclude each other");
    return host::kExitUsageOrIo;
  }

  PluginModule plugin;
  std::string error;
  const bool loaded = plugin.Load(plugin_path, &error);
  if (show_version) return host::RunVersion(loaded ? &plugin : nullptr, error);
  if (!loaded) {
    host::PrintMessage(error);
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
  bool dropped = false;
  const int status = host::RunGuarded([&] { return Run(argc, argv, &dropped); });
  // The window Explorer opened for a dropped archive would close before its lines were read.
  if (dropped && host::ConsoleClosesWithProgram()) {
    host::PrintMessage("press a key to close");
    host::WaitForKeyPress();
  }
  return status;
}
