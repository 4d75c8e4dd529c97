// The character-sum hashes: a key word and a bucket count in, a bucket
// number out. Pure functions; each takes its own copy of the key.
#pragma once

#include <cstdint>
#include <string>

// The sum of the key's bytes, each taken as a signed 8-bit value. Kept in 64
// bits so that no key that fits in memory can overflow it.
std::int64_t keySum(const std::string &s);

// (sum + 3) squared remainder M, exact for keys of any length: 0 to M - 1.
std::int32_t myHash2(std::string s, std::int32_t M);

// sum remainder M, negative when the byte sum is.
std::int32_t myHash(std::string s, std::int32_t M);
