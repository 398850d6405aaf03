/*
 * Reads one block of an input file at a time, each call with a handle of its own and so no shared
 * position. ReadInputBlock opens, seeks and fills the block through ReadFully, then compares what
 * it got with the size recorded for the file, so that a file that changed length fails the pack.
 */
#include "tools/psarc-pack/input_blocks.h"

#include "tools/archive_builder/archive_head.h"
#include "tools/common/console/display_text.h"

namespace archive_builder {
namespace {

std::string Shown(const std::string& text) { return "\"" + host::EscapeControls(text) + "\""; }

bool CannotRead(const FileToPack& file, const std::string& reason, std::string* problem) {
  *problem = "cannot read " + Shown(file.name) + ": " + reason;
  return false;
}

}  // namespace

std::int64_t ReadFully(InputFile& file, std::uint8_t* bytes, std::size_t count, std::string* reason) {
  std::size_t got = 0;
  while (got < count) {
    const std::int64_t piece = file.Read(bytes + got, count - got, reason);
    if (piece < 0) return -1;
    // A piece may be shorter than asked for, so only 0 counts as the end of the file.
    if (piece == 0) break;
    got += static_cast<std::size_t>(piece);
  }
  return static_cast<std::int64_t>(got);
}

bool ReadInputBlock(const FileToPack& file, std::uint64_t index, std::size_t count, std::uint8_t* room,
                    std::string* problem) {
  InputFile input;
  std::string reason;
  if (!input.Open(file.path, file.item, &reason)) return CannotRead(file, reason, problem);
  const std::uint64_t offset = index * kBlockSize;
  if (offset > 0 && !input.Seek(offset, &reason)) return CannotRead(file, reason, problem);
  const std::int64_t got = ReadFully(input, room, count, &reason);
  if (got < 0) return CannotRead(file, reason, problem);
  // ReadFully stops short only at the end of the file, so a smaller count means that the file has
  // lost bytes.
  if (static_cast<std::size_t>(got) != count) {
    *problem = Shown(file.name) + " shrank while it was being packed";
    return false;
  }
  // With a recorded size of 70000, block 0 ends at 65536 and returns here; block 1 ends at 70000
  // and goes on to try for one more byte.
  if (offset + count < file.item.size) return true;
  std::uint8_t beyond = 0;
  const std::int64_t more = ReadFully(input, &beyond, 1, &reason);
  if (more < 0) return CannotRead(file, reason, problem);
  if (more > 0) {
    *problem = Shown(file.name) + " grew while it was being packed";
    return false;
  }
  return true;
}

}  // namespace archive_builder
