/*
 * Turns psarc-pack's arguments into a PackRequest in one pass from left to right. Options take
 * effect as they are met and may stand before, between or after the operands, while the two paths
 * are stored only once their count is right. After a failure the request may therefore hold some
 * options already.
 */
#include "tools/archive_builder/pack_command_line.h"

namespace archive_builder {
namespace {

// Only the levels zlib has: a single digit, with no sign, space or trailing text.
bool ParseLevel(const std::string& text, int* level) {
  if (text.size() != 1 || text[0] < '0' || text[0] > '9') return false;
  *level = text[0] - '0';
  return true;
}

}  // namespace

const char kPackUsage[] = "usage: psarc-pack [--level N | --raw] [--force] ARCHIVE FOLDER\n";

bool ParsePackCommandLine(const std::vector<std::string>& args, PackRequest* request,
                          std::string* problem) {
  std::vector<std::string> operands;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--raw") {
      request->storage = Storage::kRaw;
    } else if (arg == "--force") {
      request->force = true;
    } else if (arg == "--level") {
      if (i + 1 == args.size()) {
        *problem = "--level needs a number from 0 to 9";
        return false;
      }
      // ++i steps over the level's text, so that the loop does not take it for an operand.
      if (!ParseLevel(args[++i], &request->level)) {
        *problem = "--level takes a number from 0 to 9, not '" + args[i] + "'";
        return false;
      }
    } else if (arg.size() > 1 && arg[0] == '-') {
      *problem = "unknown option " + arg;
      return false;
    } else {
      // A lone "-" lands here too, since an option needs more than one character.
      operands.push_back(arg);
    }
  }
  if (operands.size() != 2) {
    *problem = "an ARCHIVE and a FOLDER are needed";
    return false;
  }
  request->archive = std::filesystem::path(operands[0]);
  request->folder = std::filesystem::path(operands[1]);
  return true;
}

}  // namespace archive_builder
