#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "tools/archive_builder/archive_builder.h"

// What psarc-pack is asked to do, read from its command line.
namespace archive_builder {

struct PackRequest {
  std::filesystem::path archive;
  std::filesystem::path folder;
  int level = 6;                          // zlib's level, 0 to 9
  Storage storage = Storage::kSmallest;   // kRaw with --raw
  bool force = false;                     // an existing archive is replaced only when set
};

extern const char kPackUsage[];

// False with the reason in `problem` for anything that is not a well-formed request; the caller
// shows it with the usage line.
bool ParsePackCommandLine(const std::vector<std::string>& args, PackRequest* request,
                          std::string* problem);

}  // namespace archive_builder
