#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/psarc-pack/pack_command_line.h"
#include "tools/psarc-pack/pack_system.h"

// What psarc-pack will pack: the files the arguments name, each with its name in the archive,
// read once before anything is written so that the archive's head can be laid out first.
namespace archive_builder {

struct FileToPack {
  std::string path;  // as the system opens it
  std::string name;  // as the archive names it, without the '/' of --absolute-names
  PathItem item;     // as the folder was read; a file found otherwise when read is refused
};

struct PackInputs {
  std::vector<FileToPack> files;     // sorted by name
  std::vector<std::string> links;    // symbolic links left out, by name
  std::vector<std::string> skipped;  // anything else left out, each with why
  std::uint64_t bytes = 0;           // the files' sizes together
};

// The archive's own files, left out however their paths are spelled.
struct ArchiveFiles {
  FileIdentity temporary;     // this run's, left out without a word
  bool replaces = false;      // an archive is there, which --force replaces
  FileIdentity existing;      // that archive, reported as left out
};

// The files `request` names. False with the problem for an argument that cannot be read or a
// name the archive cannot hold.
bool ReadInputs(const PackRequest& request, const ArchiveFiles& archive, PackInputs* inputs,
                std::string* problem);

// Why a file packed under `name` could not be listed, or not under that name; empty when it
// can.
std::string NameProblem(const std::string& name);

}  // namespace archive_builder
