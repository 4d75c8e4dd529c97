// The stored pairs' entry texts, where they go among a piece's entries and
// how they are read back.
#include "stored_entries.h"

#include "free_buckets.h"
#include "memory.h"

#include <algorithm>
#include <charconv>
#include <cstring>

namespace {

// Room for `needed` bytes, growing in steps that double. Where realloc
// fails, the text moves to a new block: memory that runs out there ends the
// run, as at any other allocation.
void makeRoom(GrownText &text, std::size_t needed) {
  if (needed <= text.capacity) {
    return;
  }
  const std::size_t capacity = std::max(needed, 2 * text.capacity);
  if (regrow(text, capacity)) {
    return;
  }
  void *moved = allocateOrEndRun(capacity);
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

} // namespace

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

std::string_view entryText(const StoredEntries &entries, std::size_t mark) {
  return {entries.text.bytes.get() + entries.marks[mark].start,
          entries.marks[mark].length};
}

std::string_view keyAt(const StoredEntries &entries, std::size_t mark) {
  const StoredMark &stored = entries.marks[mark];
  return entryText(entries, mark)
      .substr(keyOffset(stored.bucket), stored.keyLength);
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
