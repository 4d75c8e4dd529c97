// What the table's tests ask of it beyond what the dialogue does: pieces of
// listings too large to write whole, and how much of the listing is kept
// between insertions. Linked into the tests only.
#pragma once

#include "table.h"

#include <cstddef>
#include <cstdint>

// The most that the kept pieces of a listing take together.
std::size_t keptListingLimit();

// How many buckets a piece of the listing holds.
std::int32_t listingPieceBuckets();

// Puts the entries of buckets `first` to `end` - 1 (within 0 to M) into the
// output buffer, as the listing shows them, with the listing's own builder.
void putBuckets(const Table &table, std::int64_t first, std::int64_t end);

// The bytes that the kept pieces of the listing hold room for, counted
// piece by piece.
std::size_t keptBytes(const Table &table);

// The room that the table counts its kept pieces as holding, which decides
// what it may keep; keptBytes() where the count is right.
std::size_t keptBytesCounted(const Table &table);
