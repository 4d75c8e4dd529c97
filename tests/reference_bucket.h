// The bucket a key must land in, computed the plain way, for checking the
// program from outside. Exact while (sum + 3) squared fits 64 bits, which
// holds for the keys of the tests and the benchmark (up to millions of bytes).
#pragma once

#include <cstdint>
#include <string>

inline std::int32_t referenceBucket(const std::string &key, std::int32_t M) {
  std::int64_t sum = 0;
  for (const char byte : key) {
    sum += static_cast<signed char>(byte);
  }
  return static_cast<std::int32_t>((sum + 3) * (sum + 3) % M);
}
