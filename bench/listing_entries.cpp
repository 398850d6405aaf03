/*
 * Builds the entries of a test archive with the same names and contents on every call, as the
 * generator starts from a fixed state. All entries share one stored block; entry 0 is filled last,
 * once the list of names is complete.
 */
#include "bench/listing_entries.h"

#include <cstdint>
#include <string>

namespace bench {

std::vector<archive_builder::EntrySpec> ListingEntries(std::size_t count) {
  std::string names;
  std::vector<archive_builder::EntrySpec> entries(1);
  entries.reserve(count + 1);
  const archive_builder::StoredBlock small_block =
      archive_builder::RawBlock(archive_builder::PatternBytes(16, 3));
  std::uint32_t state = 7;
  for (std::size_t i = 0; i < count; ++i) {
    state = state * 1103515245u + 12345u;
    const std::size_t length = 30 + (state >> 16) % 51;
    std::string name = "data/area_" + std::to_string(i % 97) + "/obj_" + std::to_string(i) + "_";
    // Pads to the drawn length, counting the 4 bytes of ".bin": data/area_0/obj_0_ has 18, so a
    // length of 30 adds 8.
    if (name.size() + 4 < length) name.append(length - name.size() - 4, 'x');
    name += ".bin";
    names += name + "\n";
    entries.push_back({16, {small_block}});
  }
  entries[0] = archive_builder::EntryOf(archive_builder::Bytes(names.begin(), names.end()),
                                        archive_builder::Storage::kZlib, 6);
  return entries;
}

}  // namespace bench
