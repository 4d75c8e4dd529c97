#include "hash.h"

std::int64_t keySum(const std::string &s) {
  std::int64_t sum = 0;
  for (const char byte : s) {
    sum += static_cast<signed char>(byte);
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
