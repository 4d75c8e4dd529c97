// The entries of free buckets, "B7(), B8(), ", which are most of a large
// table's listing: a run of free buckets is written as slices of prepared
// texts, not entry by entry.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

constexpr std::int64_t decimalDigits(std::int64_t number) {
  return number < 10 ? 1 : 1 + decimalDigits(number / 10);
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

// Bytes of the free entries of buckets `first` to `end` - 1: "B", the
// number and "(), " each.
constexpr std::int64_t freeLength(std::int64_t first, std::int64_t end) {
  return 5 * (end - first) + digitsBelow(end) - digitsBelow(first);
}

// The buckets of a thousand share all but their last three digits.
constexpr std::int64_t thousand = 1000;

// Room for the free entries of one thousand buckets, of numbers up to the
// largest bucket, 2,147,483,646: seven leading digits, then three digits and
// "B(), ".
constexpr std::size_t maxLeadingDigits = 7;
static_assert(maxLeadingDigits >=
                  static_cast<std::size_t>(decimalDigits(INT32_MAX / thousand)),
              "the template must hold the leading digits of every bucket");
constexpr std::size_t entryWidthBeyondLeading = 8;

// The template of the last thousand listed beyond the first, patched for
// the next; the listing writer keeps one.
struct FreeBucketTexts {
  char entries[thousand * (maxLeadingDigits + entryWidthBeyondLeading)];
  char leading[maxLeadingDigits];
  std::size_t leadingLength = 0; // 0 until the template is first made
};

// The free entries of buckets `first` to `end` - 1, or to the end of
// `first`'s thousand where that comes before `end`: a slice of a prepared
// text, good until the next call with the same texts.
std::string_view freeEntries(FreeBucketTexts &texts, std::int64_t first,
                             std::int64_t end);
