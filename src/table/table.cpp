// The table's face: a table is made, asked whether a bucket is taken and what
// key it holds, given pairs, and listed. Each step goes down to the stored
// entries, the kept pieces or the listing's builder.
#include "table.h"

#include "kept_pieces.h"
#include "listing_builder.h"
#include "output.h"
#include "pieces.h"

namespace {

// Where the pair stored in `bucket` is: its piece's entries and its mark
// among them; no entries where the bucket is free.
struct StoredPlace {
  const StoredEntries *entries = nullptr;
  std::size_t mark = 0;
};

StoredPlace findStored(const Table &table, std::int32_t bucket) {
  const auto piece = table.pieces.find(bucket / pieceBuckets);
  if (piece == table.pieces.end()) {
    return {};
  }
  const StoredEntries &entries = piece->second.entries;
  const std::size_t mark = markFrom(entries, bucket);
  if (mark == entries.marks.size() || entries.marks[mark].bucket != bucket) {
    return {};
  }
  return {&entries, mark};
}

} // namespace

void TableDeleter::operator()(Table *table) const { delete table; }

TableHandle makeTable(std::int32_t M) {
  TableHandle table(new Table);
  table->M = M;
  return table;
}

bool bucketTaken(const Table &table, std::int32_t bucket) {
  return findStored(table, bucket).entries != nullptr;
}

std::string_view storedKey(const Table &table, std::int32_t bucket) {
  const StoredPlace place = findStored(table, bucket);
  if (place.entries == nullptr) {
    return {}; // a free bucket's key is empty
  }
  return keyAt(*place.entries, place.mark);
}

void storePair(Table &table, std::int32_t bucket, std::string_view key,
               std::int32_t value) {
  const std::int32_t number = bucket / pieceBuckets;
  Piece &piece = table.pieces[number];
  const std::size_t newMark = storeEntry(piece.entries, bucket, key, value);
  ++table.pairCount;
  keepAfterStoring(table, number, piece, newMark);
}

// The kept pieces are copied as they stand; the buckets between them are
// built.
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
