#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "tools/archive_builder/archive_builder.h"

// Entries of a shape a reader must meet, for the tests and the fuzz seeds alike: a zlib stream
// that writers store raw, and names blocks far larger decoded than stored.
namespace archive_builder {

// A file that is itself one whole zlib stream at `level`, exactly `length` bytes long and
// inflating to exactly `length` bytes: noise followed by a run of one byte, the run as long as
// makes the stream as long as its input. Compressing it does not shrink it, so writers store it
// raw, in blocks as long as their room. Levels 9, 6 and 1 give the headers 78 DA, 78 9C, 78 01.
Bytes ZlibStreamAsLongAsItsInput(std::size_t length, int level = 9);

// A names block of `size` bytes in zlib blocks of 64 KiB: `start`, then `fill` to the end. A few
// megabytes stored for up to 2 GiB decoded, of which a listing needs the first lines only.
EntrySpec NamesBlockOf(std::uint64_t size, const std::string& start, std::uint8_t fill);
EntrySpec NamesBlockOfLineFeeds(std::uint64_t size);

}  // namespace archive_builder
