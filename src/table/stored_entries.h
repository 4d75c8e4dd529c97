// The stored pairs of one piece of the table: each pair's entry text,
// "B5(cat:1), ", formatted once when it is stored, and the marks that find
// it. A listing copies an entry as it stands, and a collision report reads
// the key from it.
#pragma once

#include "grown_text.h"

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

// Where a stored pair's entry text is among its piece's entries, and how long
// its key is: the key starts after "B", the number and "(".
struct StoredMark {
  std::int32_t bucket = 0;
  std::size_t start = 0;
  std::size_t length = 0;
  std::size_t keyLength = 0;
};

// The entry texts of a piece's stored pairs, and their marks in bucket order.
struct StoredEntries {
  GrownText text;
  std::vector<StoredMark> marks;
};

// Stores the entry text of the pair in `bucket`, which holds none yet, and
// returns its mark. Memory that runs out here ends the run.
std::size_t storeEntry(StoredEntries &entries, std::int32_t bucket,
                       std::string_view key, std::int32_t value);

std::string_view entryText(const StoredEntries &entries, std::size_t mark);

// The key of the pair at `mark`.
std::string_view keyAt(const StoredEntries &entries, std::size_t mark);

// Where the key starts in the entry of `bucket`.
std::size_t keyOffset(std::int32_t bucket);

// What a stored entry adds to the free entry of its bucket.
std::int64_t extraLength(const StoredEntries &entries, std::size_t mark);

// The first mark at `bucket` or after it.
std::size_t markFrom(const StoredEntries &entries, std::int64_t bucket);
