// The free-bucket writer of the listing, called directly, across every change
// in the number of digits up to the largest bucket number. Whole runs cannot
// reach bucket numbers near 2^31 in a test's time; this binary links the
// program's source with its entry point renamed, as hash_test does.
#include "first_difference.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

void flushOutput();
void putFreeBuckets(std::int64_t first, std::int64_t end);

namespace {

std::string plainFreeBuckets(std::int64_t first, std::int64_t end) {
  std::string text;
  for (std::int64_t bucket = first; bucket < end; ++bucket) {
    text += "B" + std::to_string(bucket) + "(), ";
  }
  return text;
}

// What putFreeBuckets writes for each range, called in this order: the
// writer keeps its template from one call to the next.
std::string writtenFreeBuckets(
    const std::vector<std::pair<std::int64_t, std::int64_t>> &ranges) {
  std::FILE *capture = std::tmpfile();
  if (capture == nullptr) {
    ADD_FAILURE() << "no temporary file";
    return "";
  }
  std::fflush(stdout);
  const int savedOutput = dup(STDOUT_FILENO);
  dup2(fileno(capture), STDOUT_FILENO);
  for (const auto &[first, end] : ranges) {
    putFreeBuckets(first, end);
  }
  flushOutput();
  dup2(savedOutput, STDOUT_FILENO);
  close(savedOutput);

  std::string text;
  std::rewind(capture);
  char chunk[65536];
  for (std::size_t got;
       (got = std::fread(chunk, 1, sizeof chunk, capture)) > 0;) {
    text.append(chunk, got);
  }
  std::fclose(capture);
  return text;
}

TEST(ListingTest, WritesFreeBucketsAcrossEveryDigitBoundary) {
  // Each range crosses a change in the number of digits, or moves the
  // template to leading digits that differ in one, some or all places.
  const std::vector<std::pair<std::int64_t, std::int64_t>> ranges = {
      {0, 2500},
      {998500, 1001500},
      {1001500, 1003001},
      {1111000, 1113000},
      {2222000, 2224000},
      {1119999, 1120001},
      {9998000, 10002000},
      {99998000, 100002000},
      {999998000, 1000002000},
      {1234567000, 1234569123},
      {2147479000, 2147483647},
      {1000, 1001},
      {5000, 7000},
      // Past the bucket range, the leading digits no longer fit the template.
      {9999998000, 10000002000},
      {2147480000, 2147483647},
  };
  std::string expected;
  for (const auto &[first, end] : ranges) {
    expected += plainFreeBuckets(first, end);
  }
  const std::string actual = writtenFreeBuckets(ranges);
  EXPECT_TRUE(actual == expected) << firstDifference(expected, actual);
}

} // namespace
