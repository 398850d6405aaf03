#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/psarc-pack/repack_original.h"

// Where everything of a repack goes, decided before anything is written. The original's data
// region (from the end of its block-length table to the end of the file) is walked in the
// file's order: bytes that belong to no entry, and the stored bytes of entries kept as they
// are, are copied; a rewritten entry's new blocks take the place of its old ones; a dropped
// entry's are left out. The block-length table is walked the same way in its own order, so
// values no entry uses stay where they were. Entries added go after all of it, in both. With
// nothing rewritten, dropped or added, every step is a copy and the archive comes out as the
// original was.
namespace archive_builder {

enum class Fate {
  kCopied,     // its row, stored bytes and values as they are (only moved)
  kRewritten,  // new contents, compressed anew in its place
  kDropped,    // left out
};

constexpr std::size_t kNoStep = SIZE_MAX;
constexpr std::size_t kNoRow = SIZE_MAX;

// A row of the new table of contents.
struct LaidOutRow {
  std::size_t original = 0;  // the original's entry, for rows that come from one
  bool added = false;        // a new entry; `original` is then its place among the added
  bool rewritten = false;    // the original's entry with new contents
  std::uint64_t size = 0;    // decoded bytes
  std::uint64_t first_block = 0;
  // Where its data offset comes from, for a row whose data is copied (or that has none): the
  // new start of data step `step` plus `delta`, or `absolute` as it was when `step` is kNoStep.
  // Rewritten and added rows are placed as their blocks are written.
  std::size_t step = kNoStep;
  std::uint64_t delta = 0;
  std::uint64_t absolute = 0;
};

struct DataStep {
  enum class Kind { kCopy, kRewrite, kDrop } kind = Kind::kCopy;
  std::uint64_t from = 0;    // the original's bytes this step stands for
  std::uint64_t length = 0;
  // kRewrite: the row whose new blocks go here; kCopy: the one row whose stored bytes these
  // are, which the writer may yet rewrite (a file of the same size found changed), or kNoRow.
  std::size_t row = kNoRow;
};

struct ValueStep {
  enum class Kind { kCopy, kRewrite } kind = Kind::kCopy;
  std::uint64_t first = 0;  // kCopy: the original's values
  std::uint64_t count = 0;
  std::size_t row = kNoRow;  // as DataStep's
};

class RepackLayout {
 public:
  // `fates` by original entry; `rewritten_sizes` the new size of each rewritten entry (by
  // original entry); `added_sizes` those of the entries added, in order. False with the
  // problem when the original cannot take the changes: its entries are not laid out where its
  // table says, a rewritten entry shares stored blocks with another, or the table of contents
  // would outgrow its header's fields.
  bool Plan(const OriginalLayout& original, const std::vector<Fate>& fates,
            const std::vector<std::uint64_t>& rewritten_sizes,
            const std::vector<std::uint64_t>& added_sizes, std::string* problem);

  const std::vector<LaidOutRow>& Rows() const { return rows_; }
  const std::vector<DataStep>& Data() const { return data_; }
  const std::vector<ValueStep>& Values() const { return values_; }
  std::uint64_t ValueCount() const { return value_count_; }
  // The bytes before the data region: header, rows and values.
  std::uint64_t HeadLength() const { return head_length_; }
  std::uint32_t TocLength() const { return toc_length_; }

 private:
  std::vector<LaidOutRow> rows_;
  std::vector<DataStep> data_;
  std::vector<ValueStep> values_;
  std::uint64_t value_count_ = 0;
  std::uint64_t head_length_ = 0;
  std::uint32_t toc_length_ = 0;
};

}  // namespace archive_builder
