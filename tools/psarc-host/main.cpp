// psarc-host: a host for the plug-in that drives it the way a host application does, and an
// extractor in its own right. `psarc-host --help` lists the commands.

#include <CLI/CLI.hpp>
#include <cstdio>
#include <string>
#include <vector>

#include "tools/psarc-host/command_line.h"
#include "tools/psarc-host/commands.h"
#include "tools/psarc-host/console.h"
#include "tools/psarc-host/display_text.h"
#include "tools/psarc-host/exit_status.h"
#include "tools/psarc-host/host_system.h"
#include "tools/psarc-host/plugin_module.h"

namespace {

// Declares the command line, parses it, checks what the parser cannot express, then loads the
// plug-in and runs a single command, whose status becomes the process's. The options are bound to
// local variables by reference, so those have to live until parsing is over; a variable whose
// option is not given keeps its initial value.
int Run(int argc, char** argv) {
  // Listings and entry bytes go out exactly as they are, LF line ends on every platform.
  host::UseBinaryStdout();

  CLI::App app("Lists, tests and extracts PSARC archives through the psarc plug-in.\n"
               "Exit status: 0 success; 1 usage or I/O error; 2 not recognised; 3 the plug-in "
               "cannot read the archive or an entry; 4 the plug-in could not obtain memory.",
               "psarc-host");
  // Paths such as /data/a.psarc are arguments, not Windows-style options; subcommands made
  // after this inherit it.
  app.allow_windows_style_options(false);
  // No subcommand is accepted here so that --version can stand alone; the check after parsing
  // turns away a line that has neither.
  app.require_subcommand(0, 1);
  std::string plugin_path = PluginModule::DefaultPath();
  app.add_option("--plugin", plugin_path, "the plug-in module to load (default: beside psarc-host)");
  bool show_version = false;
  app.add_flag("--version", show_version, "print the host's version and the plug-in's");

  CLI::App* info = app.add_subcommand("info", "the plug-in's info record and file patterns");

  CLI::App* list = app.add_subcommand("list", "list the entries of ARCHIVE");
  std::string list_archive;
  bool tsv = false;
  bool json = false;
  list->add_flag("--tsv", tsv, "tab-separated: index, size, stored_size, data_offset, first_block, name");
  list->add_flag("--json", json,
                 "one JSON document; a name that is no UTF-8 also comes as its bytes in name_hex");
  list->add_option("ARCHIVE", list_archive, "the archive")->required();

  // The range check on --jobs applies to a typed value only; without the option, jobs keeps the
  // default from ExtractOptions.
  host::ExtractOptions extract_options;
  CLI::App* extract = app.add_subcommand(
      "extract", "extract the entries of ARCHIVE (those matching a PATTERN, if any) into DIR");
  extract->add_option("--jobs,-j", extract_options.jobs, "workers (default: one per processor)")
      ->check(CLI::Range(1u, 1024u));
  extract->add_flag("--skip-existing", extract_options.skip_existing,
                    "keep files that were in DIR before; by default they are replaced");
  extract->add_option("ARCHIVE", extract_options.archive, "the archive")->required();
  extract->add_option("DIR", extract_options.folder, "the output folder")->required();
  extract->add_option("PATTERN", extract_options.patterns,
                      "entry names to extract: * and ? within a folder, ** across folders");

  // Test shares its options type and RunExtract with extract. No DIR is bound here, so folder
  // keeps its default, and an empty folder is what selects testing.
  host::ExtractOptions test_options;
  CLI::App* test = app.add_subcommand("test", "decode every entry of ARCHIVE, write nothing");
  test->add_option("--jobs,-j", test_options.jobs, "workers (default: one per processor)")
      ->check(CLI::Range(1u, 1024u));
  test->add_option("ARCHIVE", test_options.archive, "the archive")->required();

  CLI::App* cat = app.add_subcommand("cat", "write one entry's bytes to standard output");
  std::string cat_archive;
  std::string cat_entry;
  cat->add_option("ARCHIVE", cat_archive, "the archive")->required();
  cat->add_option("ENTRY", cat_entry, "a listed name, or #N for the entry at index N")->required();

  const std::vector<std::string> arguments = host::Utf8Arguments(argc, argv);
  // These pointers lead into the strings of `arguments`, which therefore must stay alive and
  // unchanged until the parse is done.
  std::vector<const char*> utf8_argv;
  for (const std::string& argument : arguments) utf8_argv.push_back(argument.c_str());
  try {
    // CallForHelp derives from ParseError, so its handler has to stand first; the general one
    // would otherwise take help requests as well.
    app.parse(static_cast<int>(utf8_argv.size()), utf8_argv.data());
  } catch (const CLI::CallForHelp&) {
    // Every command with every option, on one page.
    std::fputs(app.help("", CLI::AppFormatMode::All).c_str(), stdout);
    return host::kExitSuccess;
  } catch (const CLI::ParseError& error) {
    // CLI11 prints the message itself and returns codes of its own. They are folded into 1, as
    // passing them on could collide with 2, 3 and 4, which have other meanings here.
    const int exit = app.exit(error);
    return exit == 0 ? host::kExitSuccess : host::kExitUsageOrIo;
  }
  if (!show_version && app.get_subcommands().empty()) {
    std::fputs(app.help().c_str(), stderr);
    return host::kExitUsageOrIo;
  }
  // An empty DIR is no folder; without this check it would quietly run as `test`.
  if (extract->parsed() && extract_options.folder.empty()) {
    std::fputs("psarc-host: extract needs a DIR that is not empty\n", stderr);
    return host::kExitUsageOrIo;
  }
  // The parser accepts both flags together; refusing them here lets the choice of format below
  // test json first without silently dropping tsv.
  if (json && tsv) {
    std::fputs("psarc-host: list takes --tsv or --json, not both\n", stderr);
    return host::kExitUsageOrIo;
  }

  // Loading waits until the command line has been accepted, so help and usage errors need no
  // plug-in. From here on every command uses this one module, which lives until Run returns.
  PluginModule plugin;
  std::string error;
  if (!plugin.Load(plugin_path, &error)) {
    host::WriteText(host::Stream::kErr, "psarc-host: " + host::EscapeControls(error) + "\n");
    return host::kExitUsageOrIo;
  }
  // The flag wins over a subcommand given with it: "--version list a.psarc" prints the versions
  // and lists nothing.
  if (show_version) return host::RunVersion(plugin);
  if (info->parsed()) return host::RunInfo(plugin);
  if (list->parsed()) {
    const auto format = json ? host::ListFormat::kJson
                             : tsv ? host::ListFormat::kTsv : host::ListFormat::kTable;
    return host::RunList(plugin, list_archive, format);
  }
  if (extract->parsed()) return host::RunExtract(plugin, extract_options);
  if (test->parsed()) return host::RunExtract(plugin, test_options);
  // Only cat can be left: a line without a subcommand returned earlier, at most one is allowed,
  // and the other four have been handled.
  return host::RunCat(plugin, cat_archive, cat_entry);
}

}  // namespace

// Turns an exception that leaves Run, such as a failed allocation, into one message and status 1
// instead of an abrupt end. Its text is escaped because it may quote names or paths.
int main(int argc, char** argv) {
  try {
    return Run(argc, argv);
  } catch (const std::exception& error) {
    host::WriteText(host::Stream::kErr, "psarc-host: " + host::EscapeControls(error.what()) + "\n");
    return host::kExitUsageOrIo;
  }
}
