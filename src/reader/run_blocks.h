// The block tests of the reader's runs, in plain C++ that a compiler turns
// into vector steps: the baseline's, with which runs.cpp passes every kind of
// run. runs_avx2.cpp takes only the block's size and the walk over blocks
// from here; its tests are its own. Each unit gets its own copy (an unnamed
// namespace), so that the linker can never take the AVX2 build of one for
// the baseline.
#pragma once

#include <cstddef>

namespace {

// A run of megabytes is passed a block at a time, and only the block that
// holds its end is walked a byte at a time.
constexpr std::size_t runBlockBytes = 256;

// How far a byte is from being whitespace, zero for exactly the six
// whitespace bytes: tab to carriage return are 9 to 13, so less 9 they are 0
// to 4, and the space XOR ' ' is 0. Written so that a compiler can test a
// block of bytes at once, with saturating subtraction, min and or.
inline unsigned char notBlank(unsigned char byte) {
  const auto fromTab = static_cast<unsigned char>(byte - '\t');
  const auto pastReturn =
      static_cast<unsigned char>(fromTab > 4 ? fromTab - 4 : 0);
  const auto fromSpace = static_cast<unsigned char>(byte ^ ' ');
  return pastReturn < fromSpace ? pastReturn : fromSpace;
}

// Zero for exactly the digits.
inline unsigned char notDigit(unsigned char byte) {
  const auto fromZero = static_cast<unsigned char>(byte - '0');
  return static_cast<unsigned char>(fromZero > 9 ? fromZero - 9 : 0);
}

inline unsigned char notZero(unsigned char byte) {
  return static_cast<unsigned char>(byte ^ '0');
}

// Whether every byte of the block is of the kind `notThis` says 0 for: the
// block is folded with or.
template <unsigned char (*notThis)(unsigned char)>
bool blockOf(const char *at) {
  unsigned char refused = 0;
  for (std::size_t n = 0; n < runBlockBytes; ++n) {
    refused |= notThis(static_cast<unsigned char>(at[n]));
  }
  return refused == 0;
}

// Whether no byte of the block is whitespace: the block is folded with min.
inline bool blockOfKey(const char *at) {
  unsigned char nearest = 0xFF;
  for (std::size_t n = 0; n < runBlockBytes; ++n) {
    const unsigned char distance = notBlank(static_cast<unsigned char>(at[n]));
    nearest = distance < nearest ? distance : nearest;
  }
  return nearest != 0;
}

// Where the first block from `from` on that `block` refuses starts, or
// where fewer than a block's bytes are left before `end`.
template <bool (*block)(const char *)>
const char *blocksEnd(const char *from, const char *end) {
  while (static_cast<std::size_t>(end - from) >= runBlockBytes && block(from)) {
    from += runBlockBytes;
  }
  return from;
}

} // namespace
