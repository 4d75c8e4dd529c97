// The one-line listing of every bucket: the kept listings of pieces copied
// as they stand, and the buckets between them built from the stored entries
// and the free buckets' prepared texts.
#include "free_buckets.h"
#include "kept_pieces.h"
#include "output.h"
#include "pieces.h"
#include "table_testing.h"

namespace {

// The listing writer's own: the template of the last thousand it listed.
FreeBucketTexts freeTexts;

void appendFreeRun(std::int64_t first, std::int64_t end,
                   const std::function<void(std::string_view)> &append) {
  while (first < end) {
    const std::string_view text = freeEntries(freeTexts, first, end);
    append(text);
    first = std::min(end, first - first % thousand + thousand);
  }
}

} // namespace

void appendBuckets(const Table &table, std::int64_t first, std::int64_t end,
                   const std::function<void(std::string_view)> &append) {
  for (auto piece = table.pieces.lower_bound(
           static_cast<std::int32_t>(first / pieceBuckets));
       piece != table.pieces.end() && pieceStart(piece->first) < end; ++piece) {
    const StoredEntries &entries = piece->second.entries;
    for (std::size_t mark = markFrom(entries, first);
         mark < entries.marks.size() && entries.marks[mark].bucket < end;
         ++mark) {
      appendFreeRun(first, entries.marks[mark].bucket, append);
      append(entryText(entries, mark));
      first = std::int64_t{entries.marks[mark].bucket} + 1;
    }
  }
  appendFreeRun(first, end, append);
}

void writeListing(const Table &table) {
  std::int64_t first = 0;
  for (const auto &[number, piece] : table.pieces) {
    if (piece.kept != nullptr) {
      putBuckets(table, first, pieceStart(number));
      put(textOf(piece.kept->text));
      first = pieceEnd(table, number);
    }
  }
  putBuckets(table, first, table.M);
  put("\n");
}

void putBuckets(const Table &table, std::int64_t first, std::int64_t end) {
  appendBuckets(table, first, end, [](std::string_view text) { put(text); });
}

std::size_t keptBytes(const Table &table) {
  std::size_t bytes = 0;
  for (const auto &[number, piece] : table.pieces) {
    if (piece.kept != nullptr) {
      bytes += piece.kept->text.capacity;
    }
  }
  return bytes;
}

std::size_t keptListingLimit() { return keptLimit; }

std::int32_t listingPieceBuckets() { return pieceBuckets; }
