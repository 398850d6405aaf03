#pragma once

#include <filesystem>
#include <map>
#include <string>

#include "tools/archive_builder/archive_builder.h"
#include "tools/psarc-pack/folder_packer.h"

// Folders to pack, built in code, and what the plug-in reads back from the archive packed.
namespace pack_fixture {

namespace fs = std::filesystem;
using archive_builder::Bytes;

// Writes `bytes` at `path`, making its folders.
void WriteBytes(const fs::path& path, const Bytes& bytes);
// Writes each file at its name below `folder`.
void WriteTree(const fs::path& folder, const std::map<std::string, Bytes>& files);

// A request to pack `inputs` into `archive`, on two jobs.
archive_builder::PackRequest RequestFor(const fs::path& archive,
                                        const std::vector<fs::path>& inputs);

// Every entry but the names block, by its listed name, extracted through the plug-in.
std::map<std::string, Bytes> ContentsByName(const Bytes& archive);

// The names of the entries of `folder`, '/'-separated below it, that are files.
std::vector<std::string> FilesBelow(const fs::path& folder);

}  // namespace pack_fixture
