// The bucket table of M buckets and its one-line listing. Only what is
// stored takes memory, so that any M can be held: a listing is built from
// the entries of the stored pairs and prepared texts of free buckets, and
// the listing of each piece of the table that holds a pair is kept between
// insertions. Each of these is explained where it is made.
#include "table.h"
#include "table_testing.h"

#include "output.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <map>
#include <new>
#include <vector>

namespace {

// The table is cut into pieces of pieceBuckets buckets. The stored pairs of
// a piece keep their entry texts, "B5(cat:1), ", formatted once when they
// are stored, in one text; their marks, in bucket order, say where each one
// is. A new entry goes where bucket order puts it, so that a listing reads
// the text in sequence, unless that would move more than movedLimit bytes
// of entries after it: then it goes at the end, and a long key moves none.
constexpr std::int32_t pieceBuckets = 4096;
constexpr std::size_t movedLimit = std::size_t{64} << 10;

// Where a stored pair's entry text is among its piece's entries, and how
// long its key is: the key starts after "B", the number and "(".
struct StoredMark {
  std::int32_t bucket = 0;
  std::size_t start = 0;
  std::size_t length = 0;
  std::size_t keyLength = 0;
};

struct FreeText {
  void operator()(char *text) const { std::free(text); }
};
using GrownText = std::unique_ptr<char[], FreeText>;

// Moves `text` into a block of `capacity` bytes with realloc, which can
// extend it in place instead of holding the old and the new one at once;
// false, with `text` as it was, where realloc fails.
bool reallocate(GrownText &text, std::size_t capacity) {
  void *grown = std::realloc(text.get(), capacity);
  if (grown == nullptr) {
    return false;
  }
  static_cast<void>(text.release()); // now part of `grown`
  text.reset(static_cast<char *>(grown));
  return true;
}

// It grows with reallocate, so that a text of megabytes of keys is not held
// twice while it grows.
struct EntryText {
  GrownText bytes;
  std::size_t length = 0;
  std::size_t capacity = 0;
};

struct PieceEntries {
  EntryText text;
  std::vector<StoredMark> marks;
};

// From the second pair on, which is the second listing, the listing of every
// piece that holds a pair is kept, while all kept pieces together take at
// most keptLimit bytes: a listing writes a kept piece as it stands and builds
// the buckets between kept pieces, and a new pair adds its key, ":" and value
// inside its bucket's "()" in its piece, so an insertion moves at most one
// piece. A piece that would pass the limit, or whose memory runs out, is
// dropped, and built at each listing until a pair is stored in it again.
// Where the new bytes go is the free listing's length from the piece's first
// bucket, which has a closed form, plus what the stored entries before it
// add: that total is kept for every group of groupBuckets buckets, so only
// the bucket's own group is walked.
constexpr std::size_t keptLimit = std::size_t{8} << 20;
constexpr std::int32_t groupBuckets = 64;
constexpr std::size_t groupsPerPiece = pieceBuckets / groupBuckets;

// It grows with reallocate.
struct KeptPiece {
  GrownText text;
  std::size_t length = 0;
  std::size_t capacity = 0;
  std::array<std::int64_t, groupsPerPiece> groupExtra{}; // what pairs add
};

constexpr std::int64_t decimalDigits(std::int64_t number) {
  return number < 10 ? 1 : 1 + decimalDigits(number / 10);
}

// A run of free buckets is one slice of a prepared text: buckets 0 to 999
// have a fixed text made by the compiler, and every later block of a
// thousand buckets shares one template, since all its numbers have the same
// width and differ only in the last three digits; the template's leading
// digits are patched where they changed since its last use.
constexpr std::int64_t blockEntries = 1000;
constexpr std::int64_t largestBucket = INT32_MAX - 1;
constexpr std::size_t maxLeadingDigits = 7;
static_assert(maxLeadingDigits >=
                  static_cast<std::size_t>(decimalDigits(largestBucket /
                                                         blockEntries)),
              "the template must hold the leading digits of every bucket");
constexpr std::size_t entryWidthBeyondLeading = 8; // "B", 3 digits, "(), "
static_assert(blockEntries % 4 == 0, "a block is patched four entries a step");

struct BlockTemplate {
  char block[blockEntries * (maxLeadingDigits + entryWidthBeyondLeading)];
  char leading[maxLeadingDigits];
  std::size_t leadingLength = 0; // 0 until the template is first built
};
} // namespace

struct Table {
  std::int32_t M = 1;
  // Listing free buckets patches it, even where the table is only read.
  mutable BlockTemplate blockTemplate;
  std::map<std::int32_t, PieceEntries> entries; // by piece, where it has pairs
  std::size_t pairCount = 0;
  std::map<std::int32_t, KeptPiece> keptPieces; // by piece number
  std::size_t keptCapacity = 0;                 // of the kept pieces together
};

namespace {

constexpr std::string_view freeEnd = "(), ";

std::size_t keyOffset(std::int32_t bucket) {
  return static_cast<std::size_t>(2 + decimalDigits(bucket));
}

// The digits of all bucket numbers below `end`.
constexpr std::int64_t digitsBelow(std::int64_t end) {
  std::int64_t digits = 0;
  for (std::int64_t low = 1, width = 1; low / 10 < end; low *= 10, ++width) {
    const std::int64_t from = width == 1 ? 0 : low;
    digits += (std::min(end, low * 10) - std::min(end, from)) * width;
  }
  return digits;
}

// Bytes of the free entries "Bn(), " of buckets `first` to `end` - 1.
constexpr std::int64_t freeLength(std::int64_t first, std::int64_t end) {
  return 5 * (end - first) + digitsBelow(end) - digitsBelow(first);
}

std::string_view entryText(const PieceEntries &entries, std::size_t mark) {
  return {entries.text.bytes.get() + entries.marks[mark].start,
          entries.marks[mark].length};
}

// What a stored entry adds to the free entry of its bucket.
std::int64_t extraLength(const PieceEntries &entries, std::size_t mark) {
  const std::int32_t bucket = entries.marks[mark].bucket;
  return static_cast<std::int64_t>(entryText(entries, mark).size()) -
         freeLength(bucket, std::int64_t{bucket} + 1);
}

// The first mark of the piece at `bucket` or after it.
std::size_t markFrom(const PieceEntries &entries, std::int64_t bucket) {
  return static_cast<std::size_t>(
      std::partition_point(
          entries.marks.begin(), entries.marks.end(),
          [bucket](const StoredMark &mark) { return mark.bucket < bucket; }) -
      entries.marks.begin());
}

struct FirstBlockText {
  char bytes[freeLength(0, blockEntries)];
};
constexpr FirstBlockText makeFirstBlockText() {
  FirstBlockText text{};
  std::size_t at = 0;
  for (std::int64_t bucket = 0; bucket < blockEntries; ++bucket) {
    text.bytes[at++] = 'B';
    for (std::int64_t unit = bucket < 10    ? 1
                             : bucket < 100 ? 10
                                            : 100;
         unit != 0; unit /= 10) {
      text.bytes[at++] = static_cast<char>('0' + bucket / unit % 10);
    }
    for (const char byte : freeEnd) {
      text.bytes[at++] = byte;
    }
  }
  return text;
}
constexpr FirstBlockText firstBlockText = makeFirstBlockText();

// The template for the block whose numbers start with `leadingNumber`
// (bucket / 1000, at least 1); returns the width of its entries.
std::size_t prepareBlock(BlockTemplate &blockTemplate,
                         std::int64_t leadingNumber) {
  char leading[maxLeadingDigits];
  const auto length = static_cast<std::size_t>(
      std::to_chars(leading, leading + maxLeadingDigits, leadingNumber).ptr -
      leading);
  const std::size_t width = length + entryWidthBeyondLeading;
  if (length != blockTemplate.leadingLength) {
    for (std::int64_t j = 0; j < blockEntries; ++j) {
      char *entry = blockTemplate.block + j * static_cast<std::int64_t>(width);
      entry[0] = 'B';
      std::memcpy(entry + 1, leading, length);
      entry[length + 1] = static_cast<char>('0' + j / 100);
      entry[length + 2] = static_cast<char>('0' + j / 10 % 10);
      entry[length + 3] = static_cast<char>('0' + j % 10);
      std::memcpy(entry + length + 4, freeEnd.data(), freeEnd.size());
    }
  } else {
    for (std::size_t digit = 0; digit < length; ++digit) {
      if (leading[digit] == blockTemplate.leading[digit]) {
        continue;
      }
      // Four entries a step: patching is most of what listing free buckets
      // costs, and a sparse table listed 1.3 times as fast as with one.
      const char patched = leading[digit];
      char *place = blockTemplate.block + 1 + digit;
      for (std::int64_t j = 0; j < blockEntries; j += 4, place += 4 * width) {
        place[0] = patched;
        place[width] = patched;
        place[2 * width] = patched;
        place[3 * width] = patched;
      }
    }
  }
  std::memcpy(blockTemplate.leading, leading, length);
  blockTemplate.leadingLength = length;
  return width;
}

template <typename Append>
void appendFreeRun(BlockTemplate &blockTemplate, std::int64_t first,
                   std::int64_t end, Append &append) {
  if (first < end && first < blockEntries) {
    const std::int64_t stop = std::min(end, blockEntries);
    append(std::string_view(firstBlockText.bytes + freeLength(0, first),
                            static_cast<std::size_t>(freeLength(first, stop))));
    first = stop;
  }
  while (first < end) {
    const std::int64_t base = first - first % blockEntries;
    const std::int64_t stop = std::min(end, base + blockEntries);
    const auto width = static_cast<std::int64_t>(
        prepareBlock(blockTemplate, base / blockEntries));
    append(std::string_view(blockTemplate.block + (first - base) * width,
                            static_cast<std::size_t>((stop - first) * width)));
    first = stop;
  }
}

std::int64_t pieceStart(std::int32_t piece) {
  return std::int64_t{piece} * pieceBuckets;
}

template <typename Append>
void appendBuckets(const Table &table, std::int64_t first, std::int64_t end,
                   Append &append) {
  for (auto piece = table.entries.lower_bound(
           static_cast<std::int32_t>(first / pieceBuckets));
       piece != table.entries.end() && pieceStart(piece->first) < end;
       ++piece) {
    const PieceEntries &entries = piece->second;
    for (std::size_t mark = markFrom(entries, first);
         mark < entries.marks.size() && entries.marks[mark].bucket < end;
         ++mark) {
      appendFreeRun(table.blockTemplate, first, entries.marks[mark].bucket,
                    append);
      append(entryText(entries, mark));
      first = std::int64_t{entries.marks[mark].bucket} + 1;
    }
  }
  appendFreeRun(table.blockTemplate, first, end, append);
}

using PieceIterator = std::map<std::int32_t, KeptPiece>::iterator;

std::int64_t pieceEnd(const Table &table, std::int32_t piece) {
  return std::min<std::int64_t>(table.M, pieceStart(piece) + pieceBuckets);
}

void dropPiece(Table &table, PieceIterator piece) {
  table.keptCapacity -= piece->second.capacity;
  table.keptPieces.erase(piece);
}

// Room for `length` bytes in the piece, growing its text in steps that
// double; false, with the piece dropped, when the limit or the memory is
// reached. A piece that is not kept is built anew each time, so memory that
// runs out here costs only speed.
bool reservePiece(Table &table, PieceIterator piece, std::int64_t length) {
  KeptPiece &kept = piece->second;
  const std::size_t others = table.keptCapacity - kept.capacity;
  if (length > static_cast<std::int64_t>(keptLimit - others)) {
    dropPiece(table, piece);
    return false;
  }
  const auto needed = static_cast<std::size_t>(length);
  if (needed <= kept.capacity) {
    return true;
  }
  const std::size_t capacity =
      std::min(keptLimit - others, std::max(needed, 2 * kept.capacity));
  if (!reallocate(kept.text, capacity)) {
    dropPiece(table, piece);
    return false;
  }
  table.keptCapacity += capacity - kept.capacity;
  kept.capacity = capacity;
  return true;
}

// Keeps the listing of a piece that is not kept yet, its stored pairs in it;
// false where it is refused.
bool keepPiece(Table &table, std::int32_t number) {
  const std::int64_t first = pieceStart(number);
  const std::int64_t end = pieceEnd(table, number);
  const auto piece = table.keptPieces.emplace(number, KeptPiece{}).first;
  KeptPiece &kept = piece->second;
  std::int64_t length = freeLength(first, end);
  const auto entries = table.entries.find(number);
  for (std::size_t mark = 0;
       entries != table.entries.end() && mark < entries->second.marks.size();
       ++mark) {
    const std::int64_t extra = extraLength(entries->second, mark);
    length += extra;
    kept.groupExtra[static_cast<std::size_t>(
        (entries->second.marks[mark].bucket - first) / groupBuckets)] += extra;
  }
  if (!reservePiece(table, piece, length)) {
    return false;
  }
  const auto append = [&kept](std::string_view text) {
    std::memcpy(kept.text.get() + kept.length, text.data(), text.size());
    kept.length += text.size();
  };
  appendBuckets(table, first, end, append);
  return true;
}

void keepNewEntry(Table &table, PieceIterator piece,
                  const PieceEntries &entries, std::size_t newMark) {
  const std::int32_t bucket = entries.marks[newMark].bucket;
  const std::int64_t added = extraLength(entries, newMark);
  if (!reservePiece(table, piece,
                    static_cast<std::int64_t>(piece->second.length) + added)) {
    return;
  }
  KeptPiece &kept = piece->second;
  const std::int64_t first = pieceStart(piece->first);
  const auto group = static_cast<std::size_t>((bucket - first) / groupBuckets);
  std::int64_t offset = freeLength(first, bucket);
  for (std::size_t before = 0; before < group; ++before) {
    offset += kept.groupExtra[before];
  }
  for (std::size_t mark = newMark;
       mark != 0 &&
       static_cast<std::size_t>((entries.marks[mark - 1].bucket - first) /
                                groupBuckets) == group;
       --mark) {
    offset += extraLength(entries, mark - 1);
  }
  kept.groupExtra[group] += added;

  // Within the piece, so within the limit.
  const auto at = static_cast<std::size_t>(offset) + keyOffset(bucket);
  const auto count = static_cast<std::size_t>(added);
  char *text = kept.text.get();
  std::memmove(text + at + count, text + at, kept.length - at);
  std::memcpy(text + at,
              entryText(entries, newMark).substr(keyOffset(bucket)).data(),
              count);
  kept.length += count;
}

// Room for `needed` bytes, growing in steps that double. Where realloc
// fails, the text moves to a new block, asked for as operator new asks:
// memory that runs out there ends the run, as at any other allocation.
void makeRoom(EntryText &text, std::size_t needed) {
  if (needed <= text.capacity) {
    return;
  }
  const std::size_t capacity = std::max(needed, 2 * text.capacity);
  if (!reallocate(text.bytes, capacity)) {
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
  }
  text.capacity = capacity;
}

// Where the pair stored in `bucket` is: its piece's entries and its mark
// among them; no entries where the bucket is free.
struct StoredPlace {
  const PieceEntries *entries = nullptr;
  std::size_t mark = 0;
};

StoredPlace findStored(const Table &table, std::int32_t bucket) {
  const auto piece = table.entries.find(bucket / pieceBuckets);
  if (piece == table.entries.end()) {
    return {};
  }
  const std::size_t mark = markFrom(piece->second, bucket);
  if (mark == piece->second.marks.size() ||
      piece->second.marks[mark].bucket != bucket) {
    return {};
  }
  return {&piece->second, mark};
}

} // namespace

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
  const std::int32_t newPiece = bucket / pieceBuckets;
  PieceEntries &entries = table.entries[newPiece];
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
  EntryText &text = entries.text;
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
  ++table.pairCount;

  if (table.pairCount < 2) {
    return; // the first listing is written as it is built
  }
  if (table.pairCount == 2) {
    // The first pair's piece as well; a piece it shares with the new pair
    // is kept below, with both in it.
    for (const auto &[other, otherEntries] : table.entries) {
      if (other != newPiece) {
        keepPiece(table, other);
      }
    }
  }
  const auto piece = table.keptPieces.find(newPiece);
  if (piece == table.keptPieces.end()) {
    keepPiece(table, newPiece);
  } else {
    keepNewEntry(table, piece, entries, newMark);
  }
}

void writeListing(const Table &table) {
  std::int64_t first = 0;
  for (const auto &[number, piece] : table.keptPieces) {
    putBuckets(table, first, pieceStart(number));
    put(std::string_view(piece.text.get(), piece.length));
    first = pieceEnd(table, number);
  }
  putBuckets(table, first, table.M);
  put("\n");
}

std::size_t keptListingLimit() { return keptLimit; }

std::int32_t listingPieceBuckets() { return pieceBuckets; }

void putBuckets(const Table &table, std::int64_t first, std::int64_t end) {
  const auto append = [](std::string_view text) { put(text); };
  appendBuckets(table, first, end, append);
}

std::size_t keptBytes(const Table &table) {
  std::size_t bytes = 0;
  for (const auto &[number, piece] : table.keptPieces) {
    bytes += piece.capacity;
  }
  return bytes;
}
