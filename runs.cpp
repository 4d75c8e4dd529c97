#include "runs.h"

#include "runs_avx2.h"

#include <cstddef>

namespace {

// How far a byte is from being whitespace, zero for exactly the six
// whitespace bytes: tab to carriage return are 9 to 13, so less 9 they are 0
// to 4, and the space XOR ' ' is 0. Written so that a compiler can test a
// block of bytes at once, with saturating subtraction, min and or.
unsigned char notBlank(unsigned char byte) {
  const auto fromTab = static_cast<unsigned char>(byte - '\t');
  const auto pastReturn =
      static_cast<unsigned char>(fromTab > 4 ? fromTab - 4 : 0);
  const auto fromSpace = static_cast<unsigned char>(byte ^ ' ');
  return pastReturn < fromSpace ? pastReturn : fromSpace;
}

// Zero for exactly the digits.
unsigned char notDigit(unsigned char byte) {
  const auto fromZero = static_cast<unsigned char>(byte - '0');
  return static_cast<unsigned char>(fromZero > 9 ? fromZero - 9 : 0);
}

unsigned char notZero(unsigned char byte) {
  return static_cast<unsigned char>(byte ^ '0');
}

// A run of megabytes is passed a block at a time, and only the block that
// holds its end is walked a byte at a time. The block tests fold a block
// with or (all of a kind) or min (none a blank), which the compiler does
// sixteen bytes an instruction on every processor of the architecture.
template <unsigned char (*notThis)(unsigned char)>
bool blockOf(const char *at) {
  unsigned char refused = 0;
  for (std::size_t n = 0; n < runBlockBytes; ++n) {
    refused |= notThis(static_cast<unsigned char>(at[n]));
  }
  return refused == 0;
}

bool blockOfKey(const char *at) {
  unsigned char nearest = 0xFF;
  for (std::size_t n = 0; n < runBlockBytes; ++n) {
    const unsigned char distance = notBlank(static_cast<unsigned char>(at[n]));
    nearest = distance < nearest ? distance : nearest;
  }
  return nearest != 0;
}

template <bool (*block)(const char *)>
const char *blocksEnd(const char *from, const char *end) {
  while (static_cast<std::size_t>(end - from) >= runBlockBytes && block(from)) {
    from += runBlockBytes;
  }
  return from;
}

using BlocksEnd = const char *(*)(const char *from, const char *end);

struct BlankAndKeyBlocks {
  BlocksEnd blanks;
  BlocksEnd key;
};

// The choice of block passes for blanks and key bytes, made once, before
// main. AVX2 is taken only where it is usable, not merely listed: a
// processor may have it while the system does not save its registers.
// Leading zeros and digits past a bound are rare and short in a dialogue,
// and AVX2 did not measurably pass them faster: they keep the baseline.
// QUORVALE_AVX2 is defined where the AVX2 unit is built.
BlankAndKeyBlocks chooseBlocks() {
#ifdef QUORVALE_AVX2
  if (avx2Usable()) {
    return {avx2BlankBlocksEnd, avx2KeyBlocksEnd};
  }
#endif
  return {blocksEnd<blockOf<notBlank>>, blocksEnd<blockOfKey>};
}
const BlankAndKeyBlocks chosen = chooseBlocks();

template <bool (*takes)(char)>
const char *walk(const char *from, const char *end) {
  while (from != end && takes(*from)) {
    ++from;
  }
  return from;
}

bool isKeyByte(char byte) { return !isBlank(byte); }
bool isZero(char byte) { return byte == '0'; }

} // namespace

bool isBlank(char byte) {
  return notBlank(static_cast<unsigned char>(byte)) == 0;
}

bool isDigit(char byte) {
  return notDigit(static_cast<unsigned char>(byte)) == 0;
}

const char *blanksEnd(const char *from, const char *end) {
  return walk<isBlank>(chosen.blanks(from, end), end);
}

const char *keyEnd(const char *from, const char *end) {
  return walk<isKeyByte>(chosen.key(from, end), end);
}

const char *zerosEnd(const char *from, const char *end) {
  return walk<isZero>(blocksEnd<blockOf<notZero>>(from, end), end);
}

const char *digitsEnd(const char *from, const char *end) {
  return walk<isDigit>(blocksEnd<blockOf<notDigit>>(from, end), end);
}
