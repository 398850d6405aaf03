#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tools/archive_builder/md5.h"
#include "tools/common/archive/archive.h"
#include "tools/psarc-pack/archive_output.h"
#include "tools/psarc-pack/ordered_compressor.h"
#include "tools/psarc-pack/repack_layout.h"
#include "tools/psarc-pack/repack_original.h"

// Writes a repack as its layout says: the original's bytes copied piece by piece, rewritten
// and added entries' blocks compressed on the way, then the head, with every row, value and
// offset where the layout put them, as bytes for the caller to put at the file's start.
namespace archive_builder {

struct RepackSettings {
  unsigned jobs = 1;
  int level = 6;
  bool raw = false;
  const std::atomic<bool>* stop = nullptr;  // checked between copied pieces
};

// Submits a rewritten or added row's blocks, exactly as many as its size takes; false stops
// the run (the caller keeps why).
using RowContents = std::function<bool(std::size_t row, OrderedCompressor& compressor)>;
// Says, when the writer comes to a row's stored bytes, whether they are copied or the row is
// rewritten after all (its file, of the entry's size, was found changed); false stops the run
// (the caller keeps why).
using RowDecision = std::function<bool(std::size_t row, bool* rewrite)>;

class RepackWriter {
 public:
  RepackWriter(const host::Archive& archive, const OriginalLayout& original,
               const RepackLayout& layout, ArchiveOutput& output);

  // Writes everything after the head, the head being zeros until Head() is put there. False
  // with the problem (empty when `contents` failed, which keeps its own).
  bool Write(const RepackSettings& settings, const RowContents& contents, const RowDecision& decide,
             std::string* problem);
  // The head, once written: header, rows (`added_digests` for those added) and values.
  std::vector<std::uint8_t> Head(const std::vector<Digest>& added_digests) const;
  bool Interrupted() const { return interrupted_; }

  // The original copied byte for byte, for an archive whose entries cannot be laid out anew
  // but that nothing changes; the head to put back is its first bytes.
  static bool CopyWhole(const host::Archive& archive, ArchiveOutput& output,
                        const std::atomic<bool>* stop, std::vector<std::uint8_t>* head,
                        std::string* problem);

 private:
  bool Copy(std::uint64_t from, std::uint64_t length, const std::atomic<bool>* stop,
            std::string* problem);
  void Place(std::size_t row, std::uint64_t blocks);
  void Block(std::uint64_t offset, std::size_t count, std::uint32_t value);
  void Drained();

  const host::Archive& archive_;
  const OriginalLayout& original_;
  const RepackLayout& layout_;
  ArchiveOutput& output_;
  std::vector<std::uint64_t> data_offsets_;           // by row, once placed
  std::vector<std::vector<std::uint32_t>> values_;    // by row, of rewritten and added rows
  std::vector<std::uint64_t> step_starts_;            // by data step, and the end of them all
  std::vector<bool> rewritten_;                       // by row: rewritten as the layout said, or after all
  struct Pending {
    std::size_t row;
    std::uint64_t blocks_left;
    bool begun;
  };
  std::vector<std::uint8_t> chunk_;  // the copied bytes on their way
  std::vector<Pending> pending_;  // rows whose blocks are with the compressor, oldest first
  std::size_t pending_front_ = 0;
  bool interrupted_ = false;
  bool exhausted_ = false;  // the archive would pass what 40-bit offsets address
};

}  // namespace archive_builder
