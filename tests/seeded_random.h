// The one seeded generator of the tests and the benchmark: with the same C++
// library, the same seed gives the same numbers, so a case can be replayed.
#pragma once

#include <cstdint>
#include <random>

struct Random {
  std::mt19937 engine;
  explicit Random(std::uint32_t seed) : engine(seed) {}
  // 0 to bound - 1.
  int below(int bound) {
    return std::uniform_int_distribution<int>(0, bound - 1)(engine);
  }
  bool chance(int percent) { return below(100) < percent; }
};
