// The character-sum hashes, summed eight bytes a step.
#include "hash.h"

#include <algorithm>
#include <cstring>

// Eight bytes a step, for keys of megabytes: their unsigned values summed in
// four 16-bit lanes, less 256 for each byte from 0x80 up, which as a signed
// value is 256 less than as an unsigned one.
std::int64_t keySum(const std::string &s) {
  constexpr std::uint64_t lowBytes = 0x00FF00FF00FF00FFu;
  constexpr std::uint64_t highBits = 0x8080808080808080u;
  // A lane gains at most 510 a step: 128 steps fit its 16 bits.
  constexpr std::size_t stepsPerFold = 128;
  std::int64_t sum = 0;
  std::size_t at = 0;
  while (s.size() - at >= 8) {
    const std::size_t steps = std::min(stepsPerFold, (s.size() - at) / 8);
    std::uint64_t lanes = 0;
    std::int64_t high = 0;
    for (std::size_t step = 0; step < steps; ++step, at += 8) {
      std::uint64_t bytes = 0;
      std::memcpy(&bytes, s.data() + at, sizeof bytes);
      lanes += (bytes & lowBytes) + ((bytes >> 8) & lowBytes);
      // The high bits moved to the bottom of each byte, added up in the top.
      high += static_cast<std::int64_t>(
          (((bytes & highBits) >> 7) * 0x0101010101010101u) >> 56);
    }
    for (int lane = 0; lane < 4; ++lane) {
      sum += static_cast<std::int64_t>((lanes >> (16 * lane)) & 0xFFFFu);
    }
    sum -= 256 * high;
  }
  for (; at < s.size(); ++at) {
    sum += static_cast<signed char>(s[at]);
  }
  return sum;
}

// sum * (sum + 6) + 9 is (sum + 3) squared. Reducing sum + 3 before squaring
// keeps the result exact for keys of any length, and never negative.
std::int32_t myHash2(std::string s, std::int32_t M) {
  const std::int64_t root = (keySum(s) + 3) % M;
  return static_cast<std::int32_t>(root * root % M);
}

std::int32_t myHash(std::string s, std::int32_t M) {
  return static_cast<std::int32_t>(keySum(s) % M);
}
