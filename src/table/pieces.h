// The table's data: M buckets cut into pieces of 4,096, of which only those
// that hold a pair take memory, each with its stored entries and, where it
// is kept, its own listing.
#pragma once

#include "grown_text.h"
#include "stored_entries.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>

constexpr std::int32_t pieceBuckets = 4096;

// A piece's own listing, kept between insertions, and what the stored
// entries add to the free listing in each group of 64 of its buckets: see
// kept_pieces.cpp.
constexpr std::int32_t groupBuckets = 64;
struct KeptListing {
  GrownText text;
  std::array<std::int64_t, pieceBuckets / groupBuckets> groupExtra{};
};

// The most that the kept listings take together.
constexpr std::size_t keptLimit = std::size_t{8} << 20;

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
