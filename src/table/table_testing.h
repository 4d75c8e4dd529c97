// What the table's tests ask of it beyond what the dialogue does: pieces of
// listings too large to write whole, and how much of the listing is kept
// between insertions. Linked into the tests only.
#pragma once

#include "table.h"

// putBuckets, the listing's own writer of a run of buckets, which the tests
// call for pieces of listings too large to write whole.
#include "listing_builder.h"

#include <cstddef>
#include <cstdint>

// The most that the kept pieces of a listing take together.
std::size_t keptListingLimit();

// How many buckets a piece of the listing holds.
std::int32_t listingPieceBuckets();

// The bytes that the kept pieces of the listing hold room for, counted
// piece by piece.
std::size_t keptBytes(const Table &table);

// The room that the table counts its kept pieces as holding, which decides
// what it may keep; keptBytes() where the count is right.
std::size_t keptBytesCounted(const Table &table);
