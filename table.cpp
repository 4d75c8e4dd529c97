// The stored pairs and the table's functions. A pair's entry text,
// "B5(cat:1), ", is formatted once, when it is stored, into its piece's
// stored entries: a listing copies it, and a collision report reads the key
// from it.
#include "table.h"

#include "free_buckets.h"
#include "kept_pieces.h"
#include "pieces.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <new>

namespace {

// Room for `needed` bytes, growing in steps that double. Where realloc
// fails, the text moves to a new block, asked for as operator new asks:
// memory that runs out there ends the run, as at any other allocation.
void makeRoom(GrownText &text, std::size_t needed) {
  if (needed <= text.capacity) {
    return;
  }
  const std::size_t capacity = std::max(needed, 2 * text.capacity);
  if (regrow(text, capacity)) {
    return;
  }
  void *moved = std::malloc(capacity);
  while (moved == nullptr) {
    const std::new_handler handler = std::get_new_handler();
    if (handler == nullptr) {
      throw std::bad_alloc();
    }
    handler();
    moved = std::malloc(capacity);
  }
  if (text.length != 0) {
    std::memcpy(moved, text.bytes.get(), text.length);
  }
  text.bytes.reset(static_cast<char *>(moved));
  text.capacity = capacity;
}

// A new entry goes where bucket order puts it, so that a listing reads the
// entries in sequence, unless that would move more than movedLimit bytes of
// entries after it: then it goes at the end, and a long key moves none.
// Always at the end, 300 keys of 30 kB stored back to front took as long as
// with the limit, but the dense table's listing 1.21 to 1.31 times as long;
// always in order, the 300 keys 1.65 times as long (bench/README.md).
constexpr std::size_t movedLimit = std::size_t{64} << 10;

// Stores the entry text of bucket `bucket` and returns its mark.
std::size_t storeEntry(StoredEntries &entries, std::int32_t bucket,
                       std::string_view key, std::int32_t value) {
  const std::size_t newMark = markFrom(entries, bucket);
  // "B5(" and ":1), " around the key, which is copied once.
  char head[16];
  char tail[24];
  head[0] = 'B';
  char *headEnd = std::to_chars(head + 1, head + sizeof head, bucket).ptr;
  *headEnd++ = '(';
  tail[0] = ':';
  char *tailEnd = std::to_chars(tail + 1, tail + sizeof tail, value).ptr;
  constexpr std::string_view entryEnd = "), ";
  tailEnd = std::copy(entryEnd.begin(), entryEnd.end(), tailEnd);
  const auto headLength = static_cast<std::size_t>(headEnd - head);
  const auto tailLength = static_cast<std::size_t>(tailEnd - tail);
  const std::size_t length = headLength + key.size() + tailLength;

  GrownText &text = entries.text;
  std::size_t at = 0;
  if (newMark != 0) {
    const StoredMark &before = entries.marks[newMark - 1];
    at = before.start + before.length;
  }
  if (text.length - at > movedLimit) {
    at = text.length;
  }
  makeRoom(text, text.length + length);
  char *place = text.bytes.get() + at;
  if (at != text.length) {
    std::memmove(place + length, place, text.length - at);
    for (StoredMark &moved : entries.marks) {
      if (moved.start >= at) {
        moved.start += length;
      }
    }
  }
  text.length += length;
  place = std::copy(head, headEnd, place);
  place = std::copy(key.begin(), key.end(), place);
  std::copy(tail, tailEnd, place);
  entries.marks.insert(entries.marks.begin() +
                           static_cast<std::ptrdiff_t>(newMark),
                       StoredMark{bucket, at, length, key.size()});
  return newMark;
}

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

std::string_view entryText(const StoredEntries &entries, std::size_t mark) {
  return {entries.text.bytes.get() + entries.marks[mark].start,
          entries.marks[mark].length};
}

std::size_t keyOffset(std::int32_t bucket) {
  return static_cast<std::size_t>(2 + decimalDigits(bucket));
}

std::int64_t extraLength(const StoredEntries &entries, std::size_t mark) {
  const std::int32_t bucket = entries.marks[mark].bucket;
  return static_cast<std::int64_t>(entryText(entries, mark).size()) -
         freeLength(bucket, std::int64_t{bucket} + 1);
}

std::size_t markFrom(const StoredEntries &entries, std::int64_t bucket) {
  return static_cast<std::size_t>(
      std::partition_point(
          entries.marks.begin(), entries.marks.end(),
          [bucket](const StoredMark &mark) { return mark.bucket < bucket; }) -
      entries.marks.begin());
}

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
  return entryText(*place.entries, place.mark)
      .substr(keyOffset(bucket), place.entries->marks[place.mark].keyLength);
}

void storePair(Table &table, std::int32_t bucket, std::string_view key,
               std::int32_t value) {
  const std::int32_t number = bucket / pieceBuckets;
  Piece &piece = table.pieces[number];
  const std::size_t newMark = storeEntry(piece.entries, bucket, key, value);
  ++table.pairCount;
  keepAfterStoring(table, number, piece, newMark);
}
