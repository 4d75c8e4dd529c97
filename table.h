// The bucket table and its one-line listing. Only stored pairs take memory,
// so any bucket count from 1 to 2147483647 costs the same to hold; every
// listing still shows all M buckets.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <string_view>

// A stored pair as the listing shows it, "B5(cat:1), ", formatted once when
// it is stored; the key is the part after the first "(".
struct StoredPair {
  std::string entry;
  std::size_t keyLength = 0;
};

// The largest listing, newline included, that is kept between insertions.
constexpr std::size_t keptListingLimit = std::size_t{8} << 20;

// Buckets are counted in groups of this many for finding where an entry
// stands in the kept listing; a table small enough to be kept has at most
// keptGroupCount of them.
constexpr std::int32_t keptGroupBuckets = 64;
constexpr std::size_t keptGroupCount = 12800;

struct FreeText {
  void operator()(char *text) const { std::free(text); }
};

// The text of the last listing, newline included, from the second listing
// on and while it is small enough to keep: the next listing is that text with
// one entry filled in. The first listing is written as it is built, so a run
// with a single listing never pays for keeping it. Once the text grows past
// its limit, or memory for it runs out, it is empty for good and every later
// listing is built. It grows with realloc, which can extend a large block in
// place instead of holding the old and the new one at once.
//
// `extraBytes` is a Fenwick tree over the groups of keptGroupBuckets buckets:
// what the stored entries of each group add to the free ones, so that a new
// entry's place is found without walking every stored pair before it.
struct KeptListing {
  std::unique_ptr<char[], FreeText> text;
  std::size_t length = 0;
  std::size_t capacity = 0;
  std::array<std::int32_t, keptGroupCount + 1> extraBytes{};
};

struct Table {
  std::int32_t M = 1;
  std::map<std::int32_t, StoredPair> pairs;
  KeptListing kept;
};

bool bucketTaken(const Table &table, std::int32_t bucket);

// The key stored in a taken bucket.
std::string_view storedKey(const Table &table, std::int32_t bucket);

// Stores the pair in a free bucket.
void storePair(Table &table, std::int32_t bucket, const std::string &key,
               std::int32_t value);

// Writes every bucket from 0 to M - 1 on one line and flushes.
void writeListing(Table &table);

// Puts the entries of buckets `first` to `end` - 1 (within 0 to M) into the
// output buffer, as the listing shows them: the listing's own writer, which
// the tests call for pieces of tables too large to list whole.
void putBuckets(const Table &table, std::int64_t first, std::int64_t end);
