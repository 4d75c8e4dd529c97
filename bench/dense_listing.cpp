// A dense table whose listing is larger than what is kept of it: 800,011
// buckets and 46,000 stored pairs, built through the table's own functions
// without a listing each, then listed as many times as asked, to standard
// output. Timed against cat copying the same bytes, it shows what a listing
// that must be built costs.
#include "key_with_sum.h"
#include "output.h"
#include "table.h"

#include <cstdint>
#include <cstdlib>

int main(int argc, char **argv) {
  const int listings = argc > 1 ? std::atoi(argv[1]) : 1;
  constexpr std::int32_t M = 800011;
  startOutput();
  const TableHandle table = makeTable(M);
  // Sums from 388 on land in as many different buckets while sum + 3 stays
  // below M / 2: a square has two roots.
  for (std::int64_t sum = 388, stored = 0; stored < 46000; ++sum, ++stored) {
    const std::int64_t root = (sum + 3) % M;
    storePair(*table, static_cast<std::int32_t>(root * root % M),
              keyWithSum(sum), static_cast<std::int32_t>(stored));
  }
  for (int listing = 0; listing < listings; ++listing) {
    writeListing(*table);
  }
  flushOutput();
  return 0;
}
