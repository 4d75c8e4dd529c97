// The table's test face: what the tests read of the table's insides.
#include "table_testing.h"

#include "pieces.h"

std::size_t keptListingLimit() { return keptLimit; }

std::int32_t listingPieceBuckets() { return pieceBuckets; }

std::size_t keptBytes(const Table &table) {
  std::size_t bytes = 0;
  for (const auto &[number, piece] : table.pieces) {
    if (piece.kept != nullptr) {
      bytes += piece.kept->text.capacity;
    }
  }
  return bytes;
}

std::size_t keptBytesCounted(const Table &table) { return table.keptCapacity; }
