// What the table's units share: the table is cut into pieces of 4,096
// buckets, and only the pieces that hold a pair take memory. Each holds the
// entry texts of its stored pairs (table.cpp) and, where it is kept, its
// own listing (kept_pieces.cpp); listing.cpp writes the listing from them.
#pragma once

#include "grown_text.h"
#include "table.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string_view>
#include <vector>

constexpr std::int32_t pieceBuckets = 4096;

// Where a stored pair's entry text, "B5(cat:1), ", is among its piece's
// entries, and how long its key is: the key starts after "B", the number
// and "(".
struct StoredMark {
  std::int32_t bucket = 0;
  std::size_t start = 0;
  std::size_t length = 0;
  std::size_t keyLength = 0;
};

// The entry texts of a piece's stored pairs, formatted once when each is
// stored, and their marks in bucket order.
struct StoredEntries {
  GrownText text;
  std::vector<StoredMark> marks;
};

// A piece's own listing, kept between insertions, and what the stored
// entries add to the free listing in each group of 64 of its buckets: see
// kept_pieces.cpp.
constexpr std::int32_t groupBuckets = 64;
struct KeptListing {
  GrownText text;
  std::array<std::int64_t, pieceBuckets / groupBuckets> groupExtra{};
};

struct Piece {
  StoredEntries entries;
  std::unique_ptr<KeptListing> kept; // null while the piece is built
};

struct Table {
  std::int32_t M = 1;
  std::map<std::int32_t, Piece> pieces; // by piece number, where it has pairs
  std::size_t pairCount = 0;
  std::size_t keptCapacity = 0; // of the kept listings together
};

inline std::int64_t pieceStart(std::int32_t piece) {
  return std::int64_t{piece} * pieceBuckets;
}

inline std::int64_t pieceEnd(const Table &table, std::int32_t piece) {
  return std::min<std::int64_t>(table.M, pieceStart(piece) + pieceBuckets);
}

// In table.cpp: the stored entries.
std::string_view entryText(const StoredEntries &entries, std::size_t mark);
// Where the key starts in the entry of `bucket`.
std::size_t keyOffset(std::int32_t bucket);
// What a stored entry adds to the free entry of its bucket.
std::int64_t extraLength(const StoredEntries &entries, std::size_t mark);
// The first mark at `bucket` or after it.
std::size_t markFrom(const StoredEntries &entries, std::int64_t bucket);

// In listing.cpp: the entries of buckets `first` to `end` - 1, passed to
// `append` text by text, from the stored entries and the free buckets' texts
// (the kept listings are not read).
void appendBuckets(const Table &table, std::int64_t first, std::int64_t end,
                   const std::function<void(std::string_view)> &append);
