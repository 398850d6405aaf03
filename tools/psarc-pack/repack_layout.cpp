#include "tools/psarc-pack/repack_layout.h"

#include <algorithm>

#include "psarc/format.h"

namespace archive_builder {
namespace {

constexpr std::uint64_t kRowBytes = psarc::kAcceptedTocEntrySize;
constexpr std::uint64_t kValueBytes = 2;

// What an entry claims of one of the two orders (the file's bytes, the table's values).
struct Claim {
  std::uint64_t start = 0;
  std::uint64_t length = 0;  // 0: a rewritten entry that had nothing, placed at a point
  std::size_t owner = 0;
};

// Claims that overlap, merged: entries that share blocks go together or not at all.
struct Group {
  std::uint64_t start = 0;
  std::uint64_t end = 0;
  std::vector<std::size_t> owners;
};

// One step of an order: a group, or what lies between groups (no owners).
struct Piece {
  std::uint64_t start = 0;
  std::uint64_t end = 0;
  std::vector<std::size_t> owners;
};

// The pieces of [begin, end) that `claims` cut it into, in order. A point inside a group moves
// to the group's end, and comes before a group that begins where it stands.
std::vector<Piece> CutIntoPieces(std::vector<Claim> claims, std::uint64_t begin, std::uint64_t end) {
  std::vector<Claim> points;
  std::vector<Claim> spans;
  for (const Claim& claim : claims) (claim.length == 0 ? points : spans).push_back(claim);
  std::sort(spans.begin(), spans.end(), [](const Claim& a, const Claim& b) { return a.start < b.start; });
  std::vector<Group> groups;
  for (const Claim& span : spans) {
    if (!groups.empty() && span.start < groups.back().end) {
      groups.back().end = std::max(groups.back().end, span.start + span.length);
      groups.back().owners.push_back(span.owner);
      continue;
    }
    groups.push_back({span.start, span.start + span.length, {span.owner}});
  }
  for (Claim& point : points) {
    point.start = std::min(std::max(point.start, begin), end);
    const auto inside = std::find_if(groups.begin(), groups.end(), [&](const Group& group) {
      return group.start < point.start && point.start < group.end;
    });
    if (inside != groups.end()) point.start = inside->end;
  }
  std::stable_sort(points.begin(), points.end(), [](const Claim& a, const Claim& b) { return a.start < b.start; });

  std::vector<Piece> pieces;
  std::uint64_t cursor = begin;
  const auto gap_to = [&](std::uint64_t to) {
    if (to > cursor) pieces.push_back({cursor, to, {}});
    cursor = std::max(cursor, to);
  };
  std::size_t next_point = 0;
  for (const Group& group : groups) {
    for (; next_point < points.size() && points[next_point].start <= group.start; ++next_point) {
      gap_to(points[next_point].start);
      pieces.push_back({points[next_point].start, points[next_point].start, {points[next_point].owner}});
    }
    gap_to(group.start);
    pieces.push_back({group.start, group.end, group.owners});
    cursor = group.end;
  }
  for (; next_point < points.size(); ++next_point) {
    gap_to(points[next_point].start);
    pieces.push_back({points[next_point].start, points[next_point].start, {points[next_point].owner}});
  }
  gap_to(end);
  return pieces;
}

// The piece that holds `point`, and how far into it; pieces.size() for the end of the order.
std::size_t PieceOf(const std::vector<Piece>& pieces, std::uint64_t point) {
  const auto after = std::upper_bound(pieces.begin(), pieces.end(), point,
                                      [](std::uint64_t p, const Piece& piece) { return p < piece.start; });
  for (auto at = after; at != pieces.begin();) {
    --at;
    if (at->start <= point && point < at->end) return static_cast<std::size_t>(at - pieces.begin());
    if (at->end <= point) break;
  }
  return pieces.size();
}

}  // namespace

bool RepackLayout::Plan(const OriginalLayout& original, const std::vector<Fate>& fates,
                        const std::vector<std::uint64_t>& rewritten_sizes,
                        const std::vector<std::uint64_t>& added_sizes, std::string* problem) {
  const std::vector<OriginalEntry>& entries = original.Entries();
  const std::size_t count = entries.size();
  if (!original.Unplaced().empty()) {
    *problem = original.Unplaced() + ": only a repack of unchanged files can be made like it";
    return false;
  }

  // The new rows: the original's kept, in its order, then those added.
  rows_.clear();
  std::vector<std::size_t> row_of(count, SIZE_MAX);
  for (std::size_t i = 0; i < count; ++i) {
    if (fates[i] == Fate::kDropped) continue;
    row_of[i] = rows_.size();
    LaidOutRow row;
    row.original = i;
    row.rewritten = fates[i] == Fate::kRewritten;
    row.size = row.rewritten ? rewritten_sizes[i] : entries[i].size;
    rows_.push_back(row);
  }
  for (std::size_t k = 0; k < added_sizes.size(); ++k) {
    LaidOutRow row;
    row.original = k;
    row.added = true;
    row.size = added_sizes[k];
    rows_.push_back(row);
  }

  std::vector<Claim> value_claims;
  std::vector<Claim> data_claims;
  for (std::size_t i = 0; i < count; ++i) {
    const OriginalEntry& entry = entries[i];
    if (entry.size > 0) {
      value_claims.push_back({entry.first_block, entry.blocks, i});
      data_claims.push_back({entry.data_offset, entry.stored, i});
    } else if (fates[i] == Fate::kRewritten) {
      value_claims.push_back({entry.first_block, 0, i});
      data_claims.push_back({entry.data_offset, 0, i});
    }
  }
  const std::uint64_t old_values = original.Values().size();
  const std::vector<Piece> value_pieces = CutIntoPieces(value_claims, 0, old_values);
  const std::vector<Piece> data_pieces =
      CutIntoPieces(data_claims, original.DataStart(), original.FileLength());

  // A piece of several owners is stored blocks they share: kept whole, or dropped whole.
  const auto piece_fate = [&](const Piece& piece, Fate* fate) {
    *fate = Fate::kDropped;
    if (piece.owners.empty()) *fate = Fate::kCopied;
    for (std::size_t owner : piece.owners) {
      if (fates[owner] == Fate::kRewritten && piece.owners.size() > 1) {
        const std::size_t other = piece.owners[0] == owner ? piece.owners[1] : piece.owners[0];
        *problem = "entry #" + std::to_string(owner) + " shares its stored blocks with entry #" +
                   std::to_string(other) + ", so it cannot be given new contents";
        return false;
      }
      if (fates[owner] == Fate::kRewritten) *fate = Fate::kRewritten;
      if (fates[owner] == Fate::kCopied && *fate == Fate::kDropped) *fate = Fate::kCopied;
    }
    return true;
  };

  // The row of a piece that is one kept entry's blocks alone.
  const auto sole_row = [&](const Piece& piece) {
    if (piece.owners.size() != 1 || fates[piece.owners[0]] != Fate::kCopied) return kNoRow;
    return row_of[piece.owners[0]];
  };

  values_.clear();
  std::vector<std::uint64_t> value_starts;  // by piece: where it begins in the new table
  std::vector<bool> value_copied;           // by piece: its values kept as they are
  std::uint64_t cursor = 0;
  for (const Piece& piece : value_pieces) {
    Fate fate = Fate::kCopied;
    if (!piece_fate(piece, &fate)) return false;
    value_starts.push_back(cursor);
    value_copied.push_back(fate == Fate::kCopied);
    if (fate == Fate::kCopied) {
      values_.push_back({ValueStep::Kind::kCopy, piece.start, piece.end - piece.start, sole_row(piece)});
      for (std::size_t owner : piece.owners) {
        if (fates[owner] == Fate::kCopied) {
          rows_[row_of[owner]].first_block = cursor + (entries[owner].first_block - piece.start);
        }
      }
      cursor += piece.end - piece.start;
    } else if (fate == Fate::kRewritten) {
      const std::size_t row = row_of[piece.owners[0]];
      const std::uint64_t blocks = psarc::BlockCount(rows_[row].size, psarc::kAcceptedBlockSize);
      values_.push_back({ValueStep::Kind::kRewrite, 0, blocks, row});
      rows_[row].first_block = cursor;
      cursor += blocks;
    }
  }
  value_starts.push_back(cursor);
  for (LaidOutRow& row : rows_) {
    if (!row.added) continue;
    row.first_block = cursor;
    cursor += psarc::BlockCount(row.size, psarc::kAcceptedBlockSize);
  }
  value_count_ = cursor;

  data_.clear();
  for (const Piece& piece : data_pieces) {
    Fate fate = Fate::kCopied;
    if (!piece_fate(piece, &fate)) return false;
    DataStep step;
    step.from = piece.start;
    step.length = piece.end - piece.start;
    if (fate == Fate::kRewritten) {
      step.kind = DataStep::Kind::kRewrite;
      step.row = row_of[piece.owners[0]];
    } else if (fate == Fate::kDropped) {
      step.kind = DataStep::Kind::kDrop;
    } else {
      step.row = sole_row(piece);
    }
    for (std::size_t owner : piece.owners) {
      if (fates[owner] != Fate::kCopied) continue;
      rows_[row_of[owner]].step = data_.size();
      rows_[row_of[owner]].delta = entries[owner].data_offset - piece.start;
    }
    data_.push_back(step);
  }

  // Empty entries kept as they are claim nothing; their fields follow what lies around the
  // place they name, so that a writer's running offsets stay true. A place outside the table
  // or the data region (whatever a writer left in an empty entry) stays as it was.
  for (std::size_t i = 0; i < count; ++i) {
    if (fates[i] != Fate::kCopied || entries[i].size > 0) continue;
    LaidOutRow& row = rows_[row_of[i]];
    const OriginalEntry& entry = entries[i];
    row.first_block = entry.first_block;
    if (entry.first_block <= old_values) {
      const std::size_t piece = PieceOf(value_pieces, entry.first_block);
      row.first_block = value_starts[piece];
      if (piece < value_pieces.size() && value_copied[piece]) {
        row.first_block += entry.first_block - value_pieces[piece].start;
      }
    }
    row.absolute = entry.data_offset;
    if (entry.data_offset >= original.DataStart() && entry.data_offset <= original.FileLength()) {
      const std::size_t piece = PieceOf(data_pieces, entry.data_offset);
      row.step = piece;
      row.delta = piece < data_.size() && data_[piece].kind == DataStep::Kind::kCopy
                      ? entry.data_offset - data_[piece].from
                      : 0;
    }
  }

  // toc_length keeps its relation to the head, whichever convention the original follows.
  const std::uint64_t old_head = original.DataStart();
  head_length_ = psarc::kHeaderSize + kRowBytes * rows_.size() + kValueBytes * value_count_;
  const std::uint64_t toc_length = std::uint64_t{original.TocLength()} + head_length_;
  if (value_count_ > UINT32_MAX || rows_.size() > UINT32_MAX || toc_length < old_head ||
      toc_length - old_head > UINT32_MAX) {
    *problem = "too many files or blocks for one archive";
    return false;
  }
  toc_length_ = static_cast<std::uint32_t>(toc_length - old_head);
  return true;
}

}  // namespace archive_builder
