// The table and its listing, linked directly: pieces of listings of every
// size up to the largest bucket number, and whole runs of insertions whose
// every listing is checked, byte for byte, against the plain model of the
// dialogue in dialogue_model.h.
#include "dialogue_model.h"
#include "first_difference.h"
#include "output.h"
#include "scratch_file.h"
#include "seeded_random.h"
#include "table_testing.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

// What `write` puts on standard output, flushed, captured through a file.
std::string captured(const std::function<void()> &write) {
  const ScratchFile scratch;
  std::FILE *capture = scratch.stream();
  if (capture == nullptr) {
    ADD_FAILURE() << "no scratch file";
    return "";
  }
  const int savedOutput = dup(STDOUT_FILENO);
  dup2(fileno(capture), STDOUT_FILENO);
  write();
  flushOutput();
  dup2(savedOutput, STDOUT_FILENO);
  close(savedOutput);

  // Read back through its descriptor, which the listing wrote to.
  std::string text;
  const int fd = fileno(capture);
  char chunk[65536];
  ssize_t got = 0;
  if (lseek(fd, 0, SEEK_SET) == 0) {
    while ((got = read(fd, chunk, sizeof chunk)) > 0) {
      text.append(chunk, static_cast<std::size_t>(got));
    }
  }
  if (got != 0) {
    ADD_FAILURE() << "the captured listing could not be read back";
  }
  return text;
}

// A key and a value of both signs for each bucket; some keys are long.
std::pair<std::string, std::int32_t> pairFor(std::int32_t bucket,
                                             std::size_t keyLength = 0) {
  std::string key = "k" + std::to_string(bucket);
  key.resize(std::max(keyLength, key.size()), 'x');
  return {key, bucket % 2 == 0 ? bucket / 3 : -bucket};
}

struct Stored {
  TableHandle table;
  ModelTable model;
  explicit Stored(std::int32_t M) : table(makeTable(M)) {}
};

void store(Stored &stored, std::int32_t bucket, std::size_t keyLength = 0) {
  const auto [key, value] = pairFor(bucket, keyLength);
  storePair(*stored.table, bucket, key, value);
  stored.model[bucket] = {key, value};
}

struct Piece {
  std::int32_t M;
  std::vector<std::int32_t> buckets; // stored
  std::int64_t first, end;           // listed
};

// Free runs that start and end inside buckets 0 to 999, on and beside
// the boundaries of thousands, across several thousands and at every change in
// the number of digits; stored pairs side by side, at bucket 0 and at the
// top. One table after another, so that the free buckets' template moves to
// leading digits that differ in one, some or all places, and grows and shrinks.
TEST(ListingTest, ListsPiecesOfTablesOfEverySize) {
  const std::vector<Piece> pieces = {
      {1, {0}, 0, 1},
      {10, {0, 9}, 0, 10},
      {1000, {9, 10, 99, 100, 998}, 0, 1000},
      {1000, {0, 1, 2, 500, 999}, 0, 1000},
      {1999, {5}, 0, 1999},
      {1999, {999}, 0, 1999},
      {1999, {1000}, 0, 1999},
      {2000, {999, 1000, 1001, 1998, 1999}, 0, 2000},
      {3001, {1001, 1999, 2000}, 0, 3001},
      {7000, {1500, 5500}, 0, 7000},
      {9000, {}, 0, 9000},
      {100000, {9999, 10000, 10999, 11000, 99999}, 9000, 100000},
      {1200000, {999999, 1000000, 1110999}, 998500, 1113001},
      {2147483647, {1111999, 2222000, 1119999}, 1111000, 1113000},
      {2147483647, {2223999}, 2222000, 2224000},
      {2147483647, {1119999, 1120000}, 1119998, 1120002},
      {2147483647, {9999999, 10000000}, 9998000, 10002000},
      {2147483647, {99999999, 100000000}, 99998001, 100001999},
      {2147483647, {999999999, 1000000000}, 999998000, 1000002000},
      {2147483647, {1234567890}, 1234567000, 1234569123},
      {2147483647, {2147480000, 2147483646}, 2147479000, 2147483647},
      {2147483647, {2147482999, 2147483000}, 2147482000, 2147483647},
      // The top of a listing of more than 4 GiB, past what a 32-bit size_t
      // counts.
      {314719958, {5, 314719957}, 314715000, 314719958},
      {5000, {1000}, 1000, 1001},
      {5000, {}, 5000, 5000},
      {8000, {4999, 5001}, 5000, 7000},
  };
  for (const Piece &piece : pieces) {
    Stored stored(piece.M);
    for (const std::int32_t bucket : piece.buckets) {
      store(stored, bucket);
    }
    const std::string want = modelBuckets(stored.model, piece.first, piece.end);
    const std::string got =
        captured([&] { putBuckets(*stored.table, piece.first, piece.end); });
    EXPECT_TRUE(got == want)
        << "M = " << piece.M << ", buckets " << piece.first << " to "
        << piece.end - 1 << ": " << firstDifference(want, got);
  }
}

struct InsertionRun {
  const char *shape;
  std::int32_t M;
  std::vector<std::int32_t> buckets; // stored in this order
  std::size_t keyLength;
};

std::vector<std::int32_t> spread(std::int32_t M, int count,
                                 std::uint32_t seed) {
  std::vector<std::int32_t> buckets = {0, M - 1, M / 2, M / 2 + 1};
  std::vector<bool> taken(static_cast<std::size_t>(M), false);
  for (const std::int32_t bucket : buckets) {
    taken[static_cast<std::size_t>(bucket)] = true;
  }
  Random random(seed);
  while (static_cast<int>(buckets.size()) < count) {
    const std::int32_t bucket = random.below(M);
    if (!taken[static_cast<std::size_t>(bucket)]) {
      taken[static_cast<std::size_t>(bucket)] = true;
      buckets.push_back(bucket);
    }
  }
  return buckets;
}

// Every bucket the hash can reach, (s + 3) squared modulo M: a table filled
// the way a learner fills it, in ascending, descending or shuffled order.
enum class Order : std::uint8_t { ascending, descending, shuffled };
std::vector<std::int32_t> filled(std::int32_t M, Order order) {
  std::vector<bool> reachable(static_cast<std::size_t>(M), false);
  for (std::int64_t root = 0; root < M; ++root) {
    reachable[static_cast<std::size_t>(root * root % M)] = true;
  }
  std::vector<std::int32_t> buckets;
  for (std::int32_t bucket = 0; bucket < M; ++bucket) {
    if (reachable[static_cast<std::size_t>(bucket)]) {
      buckets.push_back(bucket);
    }
  }
  if (order == Order::descending) {
    std::reverse(buckets.begin(), buckets.end());
  } else if (order == Order::shuffled) {
    std::shuffle(buckets.begin(), buckets.end(), Random(5).engine);
  }
  return buckets;
}

// How a run is named where GoogleTest shows its parameter.
void PrintTo(const InsertionRun &run, std::ostream *out) { *out << run.shape; }

// Every listing of a run of insertions, whole. The pieces of the listing that
// are kept between insertions are checked where they are first made, where
// an entry goes in before, after and between others, where they would pass
// their limit in the middle of a run, and in tables too large to keep whole.
// Each run is a test of its own, so that they can run side by side.
class ListingRun : public testing::TestWithParam<InsertionRun> {};

TEST_P(ListingRun, ListsEveryInsertion) {
  const InsertionRun &run = GetParam();
  Stored stored(run.M);
  std::string expected;
  std::size_t mostKept = 0;
  std::size_t miscounted = 0;
  const std::string actual = captured([&] {
    for (const std::int32_t bucket : run.buckets) {
      store(stored, bucket, run.keyLength);
      mostKept = std::max(mostKept, keptBytes(*stored.table));
      miscounted +=
          keptBytesCounted(*stored.table) != keptBytes(*stored.table) ? 1 : 0;
      expected += modelBuckets(stored.model, 0, run.M);
      expected += '\n';
      writeListing(*stored.table);
    }
  });
  // What the kept pieces hold, after every insertion: at most 8 MiB, as
  // table.h promises, and what the table counts them as holding, dropped
  // pieces given back, so that it keeps as much as it may.
  EXPECT_LE(mostKept, std::size_t{8} << 20);
  EXPECT_EQ(miscounted, 0U);
  EXPECT_TRUE(actual == expected) << firstDifference(expected, actual);
  // Each pair is found in its own bucket, and not in the free ones beside it.
  for (const std::int32_t bucket : run.buckets) {
    EXPECT_TRUE(bucketTaken(*stored.table, bucket));
    EXPECT_EQ(storedKey(*stored.table, bucket),
              pairFor(bucket, run.keyLength).first);
    for (const std::int64_t beside :
         {std::int64_t{bucket} - 1, std::int64_t{bucket} + 1}) {
      const auto free = static_cast<std::int32_t>(beside);
      if (beside >= 0 && beside < run.M && stored.model.count(free) == 0) {
        EXPECT_FALSE(bucketTaken(*stored.table, free)) << free;
        EXPECT_EQ(storedKey(*stored.table, free), "") << free;
      }
    }
  }
}

// 819,201 buckets list in 8.9 MB, more than is kept; their top piece of 4096
// buckets holds one bucket.
constexpr std::int32_t tooLargeToKeepWhole = 819201;

// One long key in each of 16 pieces of the listing takes the kept pieces
// together past their limit.
const std::int32_t piece = listingPieceBuckets();
std::vector<std::int32_t> onePairAPiece() {
  std::vector<std::int32_t> buckets(16);
  for (std::int32_t n = 0; n < 16; ++n) {
    buckets[static_cast<std::size_t>(n)] = n * piece + 7;
  }
  // Then one in a kept piece, one in a piece that is not, one at the top.
  buckets.insert(buckets.end(), {5, 15 * piece + 9, 20 * piece - 1});
  return buckets;
}
constexpr std::size_t longKeyLength = std::size_t{600} << 10;

INSTANTIATE_TEST_SUITE_P(
    Runs, ListingRun,
    testing::Values(InsertionRun{"DenseTable", 2003, spread(2003, 600, 1), 0},
                    InsertionRun{"EveryReachableBucketAscending", 1201,
                                 filled(1201, Order::ascending), 0},
                    InsertionRun{"EveryReachableBucketDescending", 1201,
                                 filled(1201, Order::descending), 0},
                    InsertionRun{"EveryReachableBucketShuffled", 1201,
                                 filled(1201, Order::shuffled), 0},
                    InsertionRun{"DenseTablePastAThousandsBoundary", 20011,
                                 spread(20011, 300, 2), 0},
                    InsertionRun{"KeysAThirdOfTheLimitLongTheThirdPastIt",
                                 1000,
                                 {500, 0, 999, 1},
                                 keptListingLimit() / 3 + 1},
                    InsertionRun{"KeysSoLongThatThePieceGrowsToItsLimit",
                                 1000,
                                 {500, 0, 999, 1},
                                 keptListingLimit() * 3 / 10},
                    InsertionRun{"LongKeysInPiecesOfALargeTable", 700000,
                                 spread(700000, 12, 3), std::size_t{100} << 10},
                    InsertionRun{"KeptPiecesPastTheirLimit", 20 * piece,
                                 onePairAPiece(), longKeyLength},
                    InsertionRun{"BothEndsOfAListingTooLargeToKeepWhole",
                                 1000003,
                                 {1000002, 0, 999, 1000, 500000},
                                 0},
                    InsertionRun{
                        "TopPieceOfAListingTooLargeToKeepWhole",
                        tooLargeToKeepWhole,
                        {tooLargeToKeepWhole - 1, tooLargeToKeepWhole - 2,
                         tooLargeToKeepWhole - 65, 0, tooLargeToKeepWhole - 3},
                        0}),
    [](const testing::TestParamInfo<InsertionRun> &paramInfo) {
      return std::string(paramInfo.param.shape);
    });

// A table whose listing passes 4 GiB keeps the listings of its two pairs'
// pieces and nothing more, and lists its top piece as the model does.
TEST(ListingTest, KeepsOnlyThePiecesOfItsPairsPastFourGiB) {
  constexpr std::int32_t M = 314719958; // 4 GiB + 1006 bytes before bucket 5
  Stored stored(M);
  store(stored, 5);
  store(stored, M - 1);
  const std::size_t piecesListed =
      modelBuckets(stored.model, 0, piece).size() +
      modelBuckets(stored.model, M - M % piece, M).size();
  EXPECT_GE(keptBytes(*stored.table), piecesListed);
  EXPECT_LE(keptBytes(*stored.table), 2 * piecesListed);
  const std::string want = modelBuckets(stored.model, M - 2 * piece, M);
  const std::string got =
      captured([&] { putBuckets(*stored.table, M - 2 * piece, M); });
  EXPECT_TRUE(got == want) << firstDifference(want, got);
  EXPECT_EQ(storedKey(*stored.table, M - 1), pairFor(M - 1).first);
}

} // namespace
