#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>

#include "tools/archive_builder/archive_builder.h"

namespace testing_support {

// A file that is itself one whole zlib stream at `level`, exactly `length` bytes long and
// inflating to exactly `length` bytes: noise followed by a run of one byte, the run as long as
// makes the stream as long as its input. Compressing it does not shrink it, so writers store it
// raw, in blocks as long as their room. Levels 9, 6 and 1 give the headers 78 DA, 78 9C, 78 01.
inline archive_builder::Bytes ZlibStreamAsLongAsItsInput(std::size_t length, int level = 9) {
  // A stream grows by about a byte per byte of noise, so a longer run shortens it against its
  // input one step at a time; a step of two skips the length, and other noise is tried.
  for (std::uint32_t seed = 1; seed < 64; ++seed) {
    for (std::size_t run = 0; run < length; ++run) {
      archive_builder::Bytes input = archive_builder::NoiseBytes(length - run, seed);
      input.insert(input.end(), run, 'x');
      archive_builder::Bytes stream = archive_builder::ZlibBlock(input, level).stored;
      if (stream.size() == length) return stream;
      if (stream.size() < length) break;
    }
  }
  throw std::runtime_error("no zlib stream as long as its input");
}

}  // namespace testing_support
