// The listing's builder: the entries of a run of buckets, made from the
// stored entries and the free buckets' prepared texts, never from the kept
// listings, which are built with it.
#pragma once

#include "pieces.h"

#include <cstdint>
#include <functional>
#include <string_view>

// The entries of buckets `first` to `end` - 1, passed to `append` text by
// text, in bucket order.
void appendBuckets(const Table &table, std::int64_t first, std::int64_t end,
                   const std::function<void(std::string_view)> &append);

// The same entries put into the output buffer, as the listing shows them:
// the listing's writer between kept pieces, and the tests' pieces of
// listings too large to write whole.
void putBuckets(const Table &table, std::int64_t first, std::int64_t end);
