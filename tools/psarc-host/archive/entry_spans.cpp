/*
 * Splits one entry's record into smaller records over consecutive blocks, after checking that the
 * given block lengths add up to the entry's stored size.
 */
#include "tools/psarc-host/archive/entry_runs.h"

#include <algorithm>

#include "psarc/format.h"

namespace host {

std::vector<ArchiveEntryRecord> CutIntoRuns(const ArchiveEntryRecord& entry,
                                            const std::vector<std::uint32_t>& stored_lengths,
                                            std::uint32_t block_size, std::uint32_t run_blocks) {
  if (block_size == 0 || run_blocks == 0 || entry.size == 0) return {};
  const std::uint64_t block_count = psarc::BlockCount(entry.size, block_size);
  // The second test keeps each run's `first_block` within 32 bits.
  if (stored_lengths.size() < block_count || block_count > UINT32_MAX - entry.first_block) return {};
  std::uint64_t total = 0;
  for (std::uint64_t k = 0; k < block_count; ++k) {
    total += stored_lengths[k] == 0 ? block_size : stored_lengths[k];
  }
  if (total != entry.stored_size) return {};

  std::vector<ArchiveEntryRecord> runs;
  runs.reserve(static_cast<std::size_t>((block_count + run_blocks - 1) / run_blocks));
  std::uint64_t stored_before = 0;
  for (std::uint64_t first = 0; first < block_count; first += run_blocks) {
    const std::uint64_t count = std::min<std::uint64_t>(run_blocks, block_count - first);
    ArchiveEntryRecord run = entry;
    run.first_block = static_cast<std::uint32_t>(entry.first_block + first);
    const std::uint64_t start = first * block_size;
    // Only the entry's last block may be short: 150000 bytes in blocks of 65536, two to a run,
    // give runs of 131072 and 18928 bytes.
    run.size = std::min<std::uint64_t>(entry.size - start, count * block_size);
    // Stored blocks vary in length, so a run's offset comes from the stored bytes of the runs
    // before it, not from its block number.
    run.data_offset = entry.data_offset + stored_before;
    run.stored_size = 0;
    for (std::uint64_t k = first; k < first + count; ++k) {
      run.stored_size += stored_lengths[k] == 0 ? block_size : stored_lengths[k];
    }
    stored_before += run.stored_size;
    runs.push_back(run);
  }
  return runs;
}

}  // namespace host
