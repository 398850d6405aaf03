/*
 * Turns psarc-pack's arguments into a PackRequest, or into the one reason they are refused, and
 * holds the usage and help texts. A copy of the arguments is checked and partly rewritten against
 * the options registered on the CLI11 parser, and only then parsed. Values taken as text and
 * combinations of options are judged after that, and the first problem found ends the work. Help
 * and version return true before the operands are stored, so a caller has to look at show_help and
 * show_version before it uses the archive and inputs.
 */
#include "tools/psarc-pack/pack_command_line.h"

#include <CLI/CLI.hpp>
#include <cstddef>

#include "tools/common/console/display_text.h"
#include "tools/common/options/command_line_parser.h"
#include "tools/common/options/jobs_option.h"

namespace archive_builder {
namespace {

// Only the levels zlib has: a single digit, with no sign, space or trailing text.
bool ParseLevel(const std::string& text, int* level) {
  // The size test comes first, so text[0] is read only when there is one character. "6" gives 6,
  // while "", "10" and "-1" fail here and leave *level as it was.
  if (text.size() != 1 || text[0] < '0' || text[0] > '9') return false;
  *level = text[0] - '0';
  return true;
}

// CLI11 takes a few forms otherwise than psarc-pack does, whose help shows none of them:
// letters run together (-qv) and a value given to a switch (--raw=yes) are refused, an option
// whose value is missing at the end of the line is told as typed, and an empty value given
// with '=' (--like=), which CLI11 would take from the next argument, stays empty.
bool TakeOnlyPackForms(const CLI::App& parser, std::vector<std::string>* line,
                       std::string* problem) {
  for (std::size_t i = 0; i < line->size(); ++i) {
    const std::string arg = (*line)[i];
    // What follows "--" is operands, so none of it is checked or rewritten, even when it begins
    // with '-'.
    if (arg == "--") return true;
    if (arg.size() < 2 || arg[0] != '-') continue;
    const bool long_form = arg[1] == '-';
    const std::size_t equals = long_form ? arg.find('=') : std::string::npos;
    // "--like=a.psarc" gives "--like" and "-j8" gives "-j". Without an '=', `equals` is npos and
    // substr takes the whole argument.
    const std::string name = long_form ? arg.substr(0, equals) : arg.substr(0, 2);
    const CLI::Option* option = parser.get_option_no_throw(name);
    // One it does not know is told after parsing.
    if (option == nullptr) continue;
    // A switch expects no items, so its maximum is 0; this tells it from an option with a value.
    const bool takes_value = option->get_items_expected_max() > 0;
    const bool value_given = long_form ? equals != std::string::npos : arg.size() > 2;
    // Letters run together are told whole, as "unknown option -qv", since no single letter is at
    // fault; a long switch is told by its name without the value.
    if (!takes_value && value_given) {
      *problem = long_form ? "option " + host::EscapeControls(name) + " takes no value"
                           : "unknown option " + host::EscapeControls(arg);
      return false;
    }
    // True only when '=' is the last character: in "--like=" it is at 6 of 7 characters. A short
    // form has npos here and never matches.
    if (takes_value && value_given && equals == arg.size() - 1) {
      (*line)[i] = name;
      // "--like=" becomes "--like" and an empty argument after it. The step that follows passes
      // over the inserted one, so the loop goes on with what the user typed next.
      line->insert(line->begin() + static_cast<std::ptrdiff_t>(i) + 1, std::string());
      ++i;
    } else if (takes_value && !value_given) {
      if (i + 1 == line->size()) {
        *problem = arg + " needs a value";
        return false;
      }
      // The next argument is this option's value, so it is not looked at as an option even when it
      // begins with '-'.
      ++i;
    }
  }
  return true;
}

}  // namespace

// The forms listed here are repeated at the head of kPackHelp, so a change to one belongs in both.
const char kPackUsage[] =
    "usage: psarc-pack [OPTIONS] ARCHIVE FILE_OR_FOLDER...\n"
    "       psarc-pack [OPTIONS] -C DIR ARCHIVE PATH...\n"
    "       psarc-pack [OPTIONS] --like ORIGINAL ARCHIVE FILE_OR_FOLDER...\n"
    "Try 'psarc-pack --help' for more.\n";

// Written by hand and not built from the registered options: a new option, default or range has to
// be entered here as well as in ParsePackCommandLine or PackRequest.
const char kPackHelp[] =
    "usage: psarc-pack [OPTIONS] ARCHIVE FILE_OR_FOLDER...\n"
    "       psarc-pack [OPTIONS] -C DIR ARCHIVE PATH...\n"
    "       psarc-pack [OPTIONS] --like ORIGINAL ARCHIVE FILE_OR_FOLDER...\n"
    "       psarc-pack FOLDER\n"
    "Packs files and folders into a PSARC archive of zlib blocks, compressed on every processor.\n"
    "Names: a folder's files are named by their paths below the folder, a file by its own name;\n"
    "with -C DIR every PATH is inside DIR and the names keep it (-C mod songs a.xml: songs/...,\n"
    "a.xml). Names are '/'-separated, in byte order.\n"
    "\n"
    "With --like, ARCHIVE is made as ORIGINAL is (its entries' order and names as stored, its\n"
    "flags, version and layout), read through the plug-in beside psarc-pack. Each file stands for\n"
    "the entry 'psarc-host extract ORIGINAL' writes as that file: one with the entry's bytes keeps\n"
    "its stored blocks, a changed one is compressed anew in its place, one that stands for no\n"
    "entry is added after them; an entry no file stands for is copied as it is. So\n"
    "  psarc-host extract game.psarc x && (edit x) && psarc-pack --like game.psarc new.psarc x\n"
    "changes only what was edited, and unchanged files give game.psarc's bytes.\n"
    "\n"
    "A FOLDER given alone (as Explorer passes one dropped on psarc-pack.exe) is packed into\n"
    "FOLDER.psarc beside it; where the archive it was extracted from stands beside it under its\n"
    "name (songs.psarc for songs), the pack is made --like that archive, into a name that takes\n"
    "the place of nothing (songs (2).psarc), and the original is kept.\n"
    "\n"
    "Options:\n"
    "  -C DIR            the PATHs are inside DIR, and their names begin with them\n"
    "  -j, --jobs N      N compressing threads, 1 to 1024 (default: one per processor)\n"
    "  --level N         zlib's level, 0 to 9 (default 6); a block that does not shrink is raw\n"
    "  --raw             store every block raw\n"
    "  --force           replace an existing ARCHIVE (a folder there is never replaced)\n"
    "  --ignore-case     set the header's flag: readers compare names without letter case\n"
    "  --absolute-names  set the header's flag, and write each name with a leading '/'\n"
    "  --follow-links    pack a symbolic link that leads to a regular file inside the folder\n"
    "                    as that file; other links are left out, and counted\n"
    "  --like ORIGINAL   make ARCHIVE as ORIGINAL is, the files standing for its entries\n"
    "  --drop-missing    with --like: leave out the entries no file stands for\n"
    "  -q, --quiet       print nothing but errors\n"
    "  -v, --verbose     name each file as it is packed, and each link left out\n"
    "  -h, --help        print this help and exit (also -?, and /? on Windows)\n"
    "  --version         print the version and exit\n"
    "Exit status: 0 packed; 1 usage or I/O error, a name the archive cannot hold, or an\n"
    "ORIGINAL that --like cannot follow; 4 out of memory; 130 interrupted (the half-written\n"
    "archive is removed).\n";

// Options bound to fields of `request` are stored while parsing, before the later checks run, so
// after a false return `request` may be partly filled and is not to be used.
bool ParsePackCommandLine(const std::vector<std::string>& args, PackRequest* request,
                          std::string* problem) {
  // The page psarc-pack shows is kPackHelp, so the options carry no text of their own.
  CLI::App parser("", "psarc-pack");
  host::SetUpParser(parser, "-h,--help", "");
  // Given twice, an option's last value counts.
  parser.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
  // Level and jobs are taken as text, so that ParseLevel and host::ParseJobs decide which
  // spellings count and the refusal can quote what was typed.
  std::string level;
  std::string jobs;
  bool raw = false;
  std::vector<std::string> operands;
  CLI::Option* base_folder = parser.add_option("-C", request->base_folder);
  CLI::Option* jobs_option = parser.add_option("-j,--jobs", jobs);
  CLI::Option* level_option = parser.add_option("--level", level);
  parser.add_flag("--raw", raw);
  parser.add_flag("--force", request->force);
  parser.add_flag("--ignore-case", request->ignore_case);
  parser.add_flag("--absolute-names", request->absolute_names);
  parser.add_flag("--follow-links", request->follow_links);
  CLI::Option* like = parser.add_option("--like", request->like);
  parser.add_flag("--drop-missing", request->drop_missing);
  parser.add_flag("-q,--quiet", request->quiet);
  parser.add_flag("-v,--verbose", request->verbose);
  parser.add_flag("--version", request->show_version);
  parser.add_option("operands", operands);
  // An option it does not know is told by name below, not as CLI11's list.
  parser.allow_extras();

  std::vector<std::string> line = args;
  host::SpellHelpAsHelp(&line, 0);
  // Has to come after the options are registered, because it looks each one up in `parser`, and
  // before parsing, because it may rewrite `line`.
  if (!TakeOnlyPackForms(parser, &line, problem)) return false;
  try {
    host::ParseArguments(parser, line);
  } catch (const CLI::CallForHelp&) {
    // Returned before the checks below, so help needs no operands.
    request->show_help = true;
    return true;
  } catch (const CLI::ParseError& error) {
    *problem = host::RefusalText(error);
    return false;
  }
  // CLI11 keeps the "--" that ended the options among what it did not take.
  for (const std::string& unknown : parser.remaining()) {
    if (unknown == "--") continue;
    *problem = "unknown option " + host::EscapeControls(unknown);
    return false;
  }
  // The count tells an option not given, which keeps the default of 6, from "--level=", whose
  // empty text is refused.
  if (level_option->count() > 0 && !ParseLevel(level, &request->level)) {
    *problem = "--level takes a number from 0 to 9, not '" + host::EscapeControls(level) + "'";
    return false;
  }
  if (jobs_option->count() > 0 && !host::ParseJobs(jobs, &request->jobs)) {
    *problem = "--jobs takes a number from 1 to 1024, not '" + host::EscapeControls(jobs) + "'";
    return false;
  }
  // An empty base_folder means elsewhere that -C was not given, so an empty value typed by the
  // user is refused and not quietly ignored. The same holds for --like below.
  if (base_folder->count() > 0 && request->base_folder.empty()) {
    *problem = "-C needs a folder";
    return false;
  }
  if (like->count() > 0 && request->like.empty()) {
    *problem = "--like needs the original archive";
    return false;
  }
  if (raw) request->storage = Storage::kRaw;
  // Version needs no operands and skips the checks on combinations, but a bad value or unknown
  // option above has already been refused.
  if (request->show_version) return true;
  if (request->drop_missing && request->like.empty()) {
    *problem = "--drop-missing is an option of --like";
    return false;
  }
  // The original's header decides what these set.
  if (!request->like.empty() && (request->ignore_case || request->absolute_names)) {
    *problem = std::string(request->ignore_case ? "--ignore-case" : "--absolute-names") +
               " cannot be given with --like, which takes the archive flags from ORIGINAL";
    return false;
  }
  if (request->quiet && request->verbose) {
    *problem = "-q and -v cannot be given together";
    return false;
  }
  // The first operand is the archive, so a single one would leave nothing to pack.
  if (operands.size() < 2) {
    *problem = "an ARCHIVE and at least one file or folder are needed";
    return false;
  }
  // "out.psarc a b" gives the archive out.psarc and the inputs a and b, in the order typed.
  request->archive = operands[0];
  request->inputs.assign(operands.begin() + 1, operands.end());
  return true;
}

}  // namespace archive_builder
