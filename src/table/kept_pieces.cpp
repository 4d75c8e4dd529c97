// The kept listings: kept, grown and dropped as pairs are stored.
//
// From the second pair on, which is the second listing, the listing of every
// piece that holds a pair is kept, while all kept listings together take at
// most keptLimit bytes: a listing writes a kept piece as it stands and builds
// only the buckets between kept pieces, and a new pair adds its key, ":" and
// value inside its bucket's "()" in its piece, so an insertion moves at most
// one piece's bytes. A piece that would pass the limit, or whose memory runs
// out, is dropped, and built at each listing until a pair is stored in it
// again: memory that runs out here costs only speed.
#include "kept_pieces.h"

#include "free_buckets.h"
#include "listing_builder.h"
#include "stored_entries.h"

#include <algorithm>
#include <cstring>

namespace {

void dropPiece(Table &table, Piece &piece) {
  table.keptCapacity -= piece.kept->text.capacity;
  piece.kept.reset();
}

// Room for `length` bytes in the kept listing, growing it in steps that
// double; false, with the piece dropped, when the limit or the memory is
// reached.
bool reserveKept(Table &table, Piece &piece, std::int64_t length) {
  GrownText &text = piece.kept->text;
  const std::size_t others = table.keptCapacity - text.capacity;
  if (length > static_cast<std::int64_t>(keptLimit - others)) {
    dropPiece(table, piece);
    return false;
  }
  const auto needed = static_cast<std::size_t>(length);
  if (needed <= text.capacity) {
    return true;
  }
  const std::size_t before = text.capacity;
  if (!regrow(text, std::min(keptLimit - others,
                             std::max(needed, 2 * text.capacity)))) {
    dropPiece(table, piece);
    return false;
  }
  table.keptCapacity += text.capacity - before;
  return true;
}

std::size_t groupOf(std::int32_t piece, std::int32_t bucket) {
  return static_cast<std::size_t>((bucket - pieceStart(piece)) / groupBuckets);
}

// Keeps the listing of a piece that is not kept yet, its stored pairs in it.
void keepPiece(Table &table, std::int32_t number, Piece &piece) {
  piece.kept = std::make_unique<KeptListing>();
  KeptListing &kept = *piece.kept;
  const std::int64_t first = pieceStart(number);
  const std::int64_t end = pieceEnd(table, number);
  std::int64_t length = freeLength(first, end);
  const StoredEntries &entries = piece.entries;
  for (std::size_t mark = 0; mark < entries.marks.size(); ++mark) {
    const std::int64_t extra = extraLength(entries, mark);
    length += extra;
    kept.groupExtra[groupOf(number, entries.marks[mark].bucket)] += extra;
  }
  if (!reserveKept(table, piece, length)) {
    return;
  }
  appendBuckets(table, first, end, [&kept](std::string_view text) {
    std::memcpy(kept.text.bytes.get() + kept.text.length, text.data(),
                text.size());
    kept.text.length += text.size();
  });
}

// Where the new entry's bytes go in the kept listing is the free listing's
// length from the piece's first bucket, which has a closed form, plus what
// the stored entries before it add. That sum is kept for every group of
// groupBuckets buckets, so that only the entries before it in its own group
// are walked: a filled table of 2,003 buckets listed 0.62 times as long as
// the floor with it, 1.37 without (bench/README.md).
void keepNewEntry(Table &table, std::int32_t number, Piece &piece,
                  std::size_t newMark) {
  const StoredEntries &entries = piece.entries;
  const std::int32_t bucket = entries.marks[newMark].bucket;
  const std::int64_t added = extraLength(entries, newMark);
  if (!reserveKept(table, piece,
                   static_cast<std::int64_t>(piece.kept->text.length) +
                       added)) {
    return;
  }
  KeptListing &kept = *piece.kept;
  const std::size_t group = groupOf(number, bucket);
  std::int64_t offset = freeLength(pieceStart(number), bucket);
  for (std::size_t before = 0; before < group; ++before) {
    offset += kept.groupExtra[before];
  }
  for (std::size_t mark = newMark;
       mark != 0 && groupOf(number, entries.marks[mark - 1].bucket) == group;
       --mark) {
    offset += extraLength(entries, mark - 1);
  }
  kept.groupExtra[group] += added;

  // The key, ":", the value and ")" go in after "Bn(", within the piece,
  // so within the limit.
  const auto at = static_cast<std::size_t>(offset) + keyOffset(bucket);
  const auto count = static_cast<std::size_t>(added);
  char *text = kept.text.bytes.get();
  std::memmove(text + at + count, text + at, kept.text.length - at);
  std::memcpy(text + at,
              entryText(entries, newMark).substr(keyOffset(bucket)).data(),
              count);
  kept.text.length += count;
}

} // namespace

void keepAfterStoring(Table &table, std::int32_t piece, Piece &stored,
                      std::size_t newMark) {
  if (table.pairCount < 2) {
    return; // the first listing is written as it is built
  }
  if (table.pairCount == 2) {
    // The first pair's piece as well; a piece it shares with the new pair
    // is kept below, with both in it.
    for (auto &[other, otherPiece] : table.pieces) {
      if (other != piece) {
        keepPiece(table, other, otherPiece);
      }
    }
  }
  if (stored.kept == nullptr) {
    keepPiece(table, piece, stored);
  } else {
    keepNewEntry(table, piece, stored, newMark);
  }
}
