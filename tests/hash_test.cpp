// Both hash functions, called directly from the hash unit the program links.
#include "hash.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

struct HashCase {
  std::string key;
  std::int32_t M;
  std::int32_t expectedHash2;
  std::int32_t expectedHash;
};

// Keys made of one byte repeated; long enough ones take the byte sum, or even
// (sum + 3) squared, past what 32 bits hold.
std::string repeated(char byte, std::size_t count) {
  return std::string(count, byte);
}

TEST(HashTest, MapsKeysToBuckets) {
  const std::vector<HashCase> cases = {
      {"", 10, 9, 0},
      {"", 5, 4, 0},
      {"", 3, 0, 0},
      {"", 1, 0, 0},
      {"zebra", 1, 0, 0},
      {"cat", 10, 5, 2},
      {"act", 10, 5, 2},
      {"dog", 10, 9, 4},
      {"apple", 10, 9, 0},
      {"banana", 10, 4, 9},
      {"a", 10, 0, 7},
      {"b", 10, 1, 8},
      {"\xFF", 10, 4, -1},
      {"\xC3\xA9", 10, 5, -8},
      {"hello", 13, 4, 12},
      {"world", 13, 3, 6},
      {"cat", 4, 1, 0},
      {"dog", 4, 1, 2},
      // Bytes 0xFF fill each 16-bit lane of the eight-byte sum fastest: keys
      // past one fold of it (1024 bytes) and of several.
      {repeated('\xFF', 1025), 2147483647, 1044484, -1025},
      {repeated('\xFF', 5000), 1000003, 969937, -5000},
      // (sum + 3) squared no longer fits 32 bits: sum 61000.
      {repeated('z', 500), 10, 9, 0},
      {repeated('z', 500), 2147483647, 1573882362, 61000},
      // The byte sum itself leaves the 32-bit range: 2540000000, -2560000000.
      {repeated('\x7F', 20000000), 2147483647, 1482314266, 392516353},
      {repeated('\x7F', 20000000), 1000003, 18515, 992383},
      {repeated('\x80', 20000000), 7, 4, -5},
      {repeated('\x80', 20000000), 2147483647, 1650401527, -412516353},
      // (sum + 3) squared passes 2^63 as well; the expected buckets come
      // from big-integer arithmetic outside the program.
      {repeated('\x7F', 30000000), 1000003, 575939, 988573},
      {repeated('\x7F', 30000000), 2147483647, 1032012587, 1662516353},
      {repeated('\x80', 30000000), 1000003, 779133, -988483},
      {repeated('\x80', 30000000), 2147483647, 1274759719, -1692516353},
  };
  for (const HashCase &c : cases) {
    const std::string shown = c.key.size() > 20
                                  ? c.key.substr(0, 3) + "... (" +
                                        std::to_string(c.key.size()) + " bytes)"
                                  : c.key;
    EXPECT_EQ(myHash2(c.key, c.M), c.expectedHash2)
        << "myHash2 of \"" << shown << "\" with M = " << c.M;
    EXPECT_EQ(myHash(c.key, c.M), c.expectedHash)
        << "myHash of \"" << shown << "\" with M = " << c.M;
  }
}

} // namespace
