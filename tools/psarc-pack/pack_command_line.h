#pragma once

#include <string>
#include <vector>

#include "tools/archive_builder/archive_builder.h"

// What psarc-pack is asked to do, read from its command line.
namespace archive_builder {

struct PackRequest {
  std::string archive;              // as typed
  std::vector<std::string> inputs;  // files and folders, as typed
  // -C DIR: the inputs are paths inside DIR and the names keep them. Without it, a folder's
  // files are named below that folder and a file by its own name.
  std::string base_folder;
  int level = 6;                          // zlib's levels, 0 to 9
  Storage storage = Storage::kSmallest;   // kRaw with --raw
  unsigned jobs = 0;                      // compressing threads; 0: one per processor
  bool force = false;                     // an existing archive is replaced only when set
  bool ignore_case = false;               // the header's flag: names compare without case
  bool absolute_names = false;            // the header's flag, and each name written with a '/'
  bool follow_links = false;  // a link to a regular file inside the packed folder is packed
  // --like ORIGINAL: the archive is made as ORIGINAL is, the files standing for its entries.
  std::string like;
  bool drop_missing = false;  // with --like: entries no file stands for are left out
  bool quiet = false;
  bool verbose = false;
  bool show_help = false;
  bool show_version = false;
};

extern const char kPackUsage[];
extern const char kPackHelp[];

// False with the reason in `problem` for anything that is not a well-formed request; the caller
// shows it with the usage line.
bool ParsePackCommandLine(const std::vector<std::string>& args, PackRequest* request,
                          std::string* problem);

}  // namespace archive_builder
