#include "tools/psarc-pack/pack_command_line.h"

#include "tools/common/console/display_text.h"
#include "tools/common/options/jobs_option.h"
#include "tools/common/system/name_comparison.h"

namespace archive_builder {
namespace {

// Only the levels zlib has: a single digit, with no sign, space or trailing text.
bool ParseLevel(const std::string& text, int* level) {
  if (text.size() != 1 || text[0] < '0' || text[0] > '9') return false;
  *level = text[0] - '0';
  return true;
}

}  // namespace

const char kPackUsage[] =
    "usage: psarc-pack [OPTIONS] ARCHIVE FILE_OR_FOLDER...\n"
    "       psarc-pack [OPTIONS] -C DIR ARCHIVE PATH...\n"
    "       psarc-pack [OPTIONS] --like ORIGINAL ARCHIVE FILE_OR_FOLDER...\n"
    "Try 'psarc-pack --help' for more.\n";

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

bool ParsePackCommandLine(const std::vector<std::string>& args, PackRequest* request,
                          std::string* problem) {
  std::vector<std::string> operands;
  bool options_end = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string arg = args[i];
    // Help as psarc-host takes it: -h, -?, and where '\' separates folders /?.
    if (!options_end && (arg == "-h" || arg == "-?" || (arg == "/?" && host::BackslashSeparatesFolders()))) {
      request->show_help = true;
      continue;
    }
    if (options_end || arg.size() < 2 || arg[0] != '-') {
      operands.push_back(arg);
      continue;
    }
    if (arg == "--") {
      options_end = true;
      continue;
    }
    // "--name=value" and "-jN" give the value in the same argument.
    std::string value;
    bool inline_value = false;
    if (arg.rfind("--", 0) == 0 && arg.find('=') != std::string::npos) {
      value = arg.substr(arg.find('=') + 1);
      arg = arg.substr(0, arg.find('='));
      inline_value = true;
    } else if (arg.size() > 2 && arg[1] != '-' && (arg[1] == 'j' || arg[1] == 'C')) {
      value = arg.substr(2);
      arg = arg.substr(0, 2);
      inline_value = true;
    }
    const bool takes_value =
        arg == "--level" || arg == "--jobs" || arg == "-j" || arg == "-C" || arg == "--like";
    if (inline_value && !takes_value) {
      *problem = "option " + host::EscapeControls(arg) + " takes no value";
      return false;
    }
    if (takes_value && !inline_value) {
      if (i + 1 == args.size()) {
        *problem = arg + " needs a value";
        return false;
      }
      value = args[++i];
    }
    if (arg == "--raw") {
      request->storage = Storage::kRaw;
    } else if (arg == "--force") {
      request->force = true;
    } else if (arg == "--ignore-case") {
      request->ignore_case = true;
    } else if (arg == "--absolute-names") {
      request->absolute_names = true;
    } else if (arg == "--follow-links") {
      request->follow_links = true;
    } else if (arg == "--drop-missing") {
      request->drop_missing = true;
    } else if (arg == "--like") {
      if (value.empty()) {
        *problem = "--like needs the original archive";
        return false;
      }
      request->like = value;
    } else if (arg == "-q" || arg == "--quiet") {
      request->quiet = true;
    } else if (arg == "-v" || arg == "--verbose") {
      request->verbose = true;
    } else if (arg == "--help") {
      request->show_help = true;
    } else if (arg == "--version") {
      request->show_version = true;
    } else if (arg == "--level") {
      if (!ParseLevel(value, &request->level)) {
        *problem = "--level takes a number from 0 to 9, not '" + host::EscapeControls(value) + "'";
        return false;
      }
    } else if (arg == "-j" || arg == "--jobs") {
      if (!host::ParseJobs(value, &request->jobs)) {
        *problem = arg + " takes a number from 1 to 1024, not '" + host::EscapeControls(value) + "'";
        return false;
      }
    } else if (arg == "-C") {
      if (value.empty()) {
        *problem = "-C needs a folder";
        return false;
      }
      request->base_folder = value;
    } else {
      *problem = "unknown option " + host::EscapeControls(arg);
      return false;
    }
  }
  if (request->show_help || request->show_version) return true;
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
  if (operands.size() < 2) {
    *problem = "an ARCHIVE and at least one file or folder are needed";
    return false;
  }
  request->archive = operands[0];
  request->inputs.assign(operands.begin() + 1, operands.end());
  return true;
}

}  // namespace archive_builder
