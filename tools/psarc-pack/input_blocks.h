#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "tools/psarc-pack/pack_inputs.h"
#include "tools/psarc-pack/pack_system.h"

// Reading the files being packed, as every part of psarc-pack reads them.
namespace archive_builder {

// Reads until `count` bytes are in or the file ends; -1 with the reason on failure.
std::int64_t ReadFully(InputFile& file, std::uint8_t* bytes, std::size_t count, std::string* reason);

// Reads block `index` of `file`, its `count` bytes, into `room`, opening the file for that block
// alone so that the blocks of one file can be read on several threads at once. The file's last
// block (for an empty file, index 0 with no bytes) also checks that nothing follows it, since the
// head counts the file's blocks by the size it had when its folder was read. False with the
// problem as the packer tells it.
bool ReadInputBlock(const FileToPack& file, std::uint64_t index, std::size_t count, std::uint8_t* room,
                    std::string* problem);

}  // namespace archive_builder
