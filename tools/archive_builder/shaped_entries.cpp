#include "tools/archive_builder/shaped_entries.h"

#include <algorithm>
#include <stdexcept>

namespace archive_builder {

Bytes ZlibStreamAsLongAsItsInput(std::size_t length, int level) {
  // A stream grows by about a byte per byte of noise, so a longer run shortens it against its
  // input one step at a time; a step of two skips the length, and other noise is tried.
  for (std::uint32_t seed = 1; seed < 64; ++seed) {
    for (std::size_t run = 0; run < length; ++run) {
      Bytes input = NoiseBytes(length - run, seed);
      input.insert(input.end(), run, 'x');
      Bytes stream = ZlibBlock(input, level).stored;
      if (stream.size() == length) return stream;
      if (stream.size() < length) break;
    }
  }
  throw std::runtime_error("no zlib stream as long as its input");
}

EntrySpec NamesBlockOf(std::uint64_t size, const std::string& start, std::uint8_t fill) {
  const StoredBlock full = ZlibBlock(Bytes(kBlockSize, fill));
  EntrySpec names{size, {}};
  for (std::uint64_t left = size; left > 0;) {
    const std::uint64_t piece = left < kBlockSize ? left : kBlockSize;
    if (names.blocks.empty() && !start.empty()) {
      Bytes first(static_cast<std::size_t>(piece), fill);
      std::copy(start.begin(), start.begin() + std::min<std::size_t>(start.size(), first.size()),
                first.begin());
      names.blocks.push_back(ZlibBlock(first));
    } else {
      names.blocks.push_back(piece == kBlockSize
                                 ? full
                                 : ZlibBlock(Bytes(static_cast<std::size_t>(piece), fill)));
    }
    left -= piece;
  }
  return names;
}

EntrySpec NamesBlockOfLineFeeds(std::uint64_t size) { return NamesBlockOf(size, "", '\n'); }

}  // namespace archive_builder
