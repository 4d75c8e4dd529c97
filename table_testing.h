// What the listing tests ask of the table beyond what the dialogue does:
// pieces of listings too large to write whole, and whether the listing is
// kept between insertions.
#pragma once

#include "table.h"

#include <cstddef>
#include <cstdint>

// The largest listing, newline included, that is kept between insertions.
std::size_t keptListingLimit();

// Puts the entries of buckets `first` to `end` - 1 (within 0 to M) into the
// output buffer, as the listing shows them, with the listing's own writer.
void putBuckets(const Table &table, std::int64_t first, std::int64_t end);

// Whether the next listing is the kept text rather than built.
bool listingKept(const Table &table);
