// The listing's builder: free runs as slices of the free buckets' prepared
// texts, stored pairs as their entry texts.
#include "listing_builder.h"

#include "free_buckets.h"
#include "output.h"

namespace {

// The builder's own: the template of the last thousand it listed.
FreeBucketTexts freeTexts;

void appendFreeRun(std::int64_t first, std::int64_t end,
                   const std::function<void(std::string_view)> &append) {
  while (first < end) {
    const std::string_view text = freeEntries(freeTexts, first, end);
    append(text);
    first = std::min(end, first - first % thousand + thousand);
  }
}

} // namespace

void appendBuckets(const Table &table, std::int64_t first, std::int64_t end,
                   const std::function<void(std::string_view)> &append) {
  for (auto piece = table.pieces.lower_bound(
           static_cast<std::int32_t>(first / pieceBuckets));
       piece != table.pieces.end() && pieceStart(piece->first) < end; ++piece) {
    const StoredEntries &entries = piece->second.entries;
    for (std::size_t mark = markFrom(entries, first);
         mark < entries.marks.size() && entries.marks[mark].bucket < end;
         ++mark) {
      appendFreeRun(first, entries.marks[mark].bucket, append);
      append(entryText(entries, mark));
      first = std::int64_t{entries.marks[mark].bucket} + 1;
    }
  }
  appendFreeRun(first, end, append);
}

void putBuckets(const Table &table, std::int64_t first, std::int64_t end) {
  appendBuckets(table, first, end, [](std::string_view text) { put(text); });
}
