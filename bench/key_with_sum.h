// Keys made to sum to a chosen byte total, so that a workload can put a key
// in any bucket the hash reaches.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>

// A key of letters whose bytes sum to `sum` (at least 388, four letters):
// as many 'a's as fit, the rest raised up to 'z' from the first on.
inline std::string keyWithSum(std::int64_t sum) {
  std::string key(static_cast<std::size_t>(sum / 'a'), 'a');
  for (std::int64_t rest = sum % 'a', at = 0; rest > 0; ++at) {
    const std::int64_t raise = std::min<std::int64_t>(rest, 'z' - 'a');
    key[static_cast<std::size_t>(at)] = static_cast<char>('a' + raise);
    rest -= raise;
  }
  return key;
}
