// The free buckets' texts: the first thousand made by the compiler, every
// later thousand from one template patched as the numbers grow.
#include "free_buckets.h"

#include <charconv>
#include <cstring>

namespace {

constexpr std::string_view freeEnd = "(), ";

// Buckets 0 to 999, whose numbers have one to three digits, have a fixed
// text, made by the compiler.
struct FirstThousandText {
  char bytes[freeLength(0, thousand)];
};
constexpr FirstThousandText makeFirstThousandText() {
  FirstThousandText text{};
  std::size_t at = 0;
  for (std::int64_t bucket = 0; bucket < thousand; ++bucket) {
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
constexpr FirstThousandText firstThousandText = makeFirstThousandText();

// Every later thousand shares one template: all its numbers have the same
// width and differ only in their last three digits. The template is made
// whole when the width changes; otherwise only the leading digits that
// differ from the thousand it was last used for are patched. Listing free
// buckets is mostly this patching, and four entries a step listed a sparse
// table of 2,000,000 buckets 1.49 times as fast as one (bench/README.md).
std::size_t prepareThousand(FreeBucketTexts &texts,
                            std::int64_t leadingNumber) {
  char leading[maxLeadingDigits];
  const auto length = static_cast<std::size_t>(
      std::to_chars(leading, leading + maxLeadingDigits, leadingNumber).ptr -
      leading);
  const std::size_t width = length + entryWidthBeyondLeading;
  if (length != texts.leadingLength) {
    for (std::int64_t j = 0; j < thousand; ++j) {
      char *entry = texts.entries + j * static_cast<std::int64_t>(width);
      entry[0] = 'B';
      std::memcpy(entry + 1, leading, length);
      entry[length + 1] = static_cast<char>('0' + j / 100);
      entry[length + 2] = static_cast<char>('0' + j / 10 % 10);
      entry[length + 3] = static_cast<char>('0' + j % 10);
      std::memcpy(entry + length + 4, freeEnd.data(), freeEnd.size());
    }
  } else {
    static_assert(thousand % 4 == 0, "a thousand is patched four at a time");
    for (std::size_t digit = 0; digit < length; ++digit) {
      if (leading[digit] == texts.leading[digit]) {
        continue;
      }
      const char patched = leading[digit];
      char *place = texts.entries + 1 + digit;
      for (std::int64_t j = 0; j < thousand; j += 4, place += 4 * width) {
        place[0] = patched;
        place[width] = patched;
        place[2 * width] = patched;
        place[3 * width] = patched;
      }
    }
  }
  std::memcpy(texts.leading, leading, length);
  texts.leadingLength = length;
  return width;
}

} // namespace

std::string_view freeEntries(FreeBucketTexts &texts, std::int64_t first,
                             std::int64_t end) {
  const std::int64_t base = first - first % thousand;
  const std::int64_t stop = std::min(end, base + thousand);
  if (base == 0) {
    return {firstThousandText.bytes + freeLength(0, first),
            static_cast<std::size_t>(freeLength(first, stop))};
  }
  const auto width =
      static_cast<std::int64_t>(prepareThousand(texts, base / thousand));
  return {texts.entries + (first - base) * width,
          static_cast<std::size_t>((stop - first) * width)};
}
