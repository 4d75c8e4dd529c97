// The ends of the reader's runs: blocks passed by the baseline, by AVX2
// (chosen once) or by WebAssembly's vectors, and the last bytes walked one
// at a time.
#include "runs.h"

#include "run_blocks.h"
#include "runs_avx2.h"
#include "runs_simd128.h"

namespace {

using BlocksEnd = const char *(*)(const char *from, const char *end);

struct BlockPasses {
  BlocksEnd blanks, key, zeros, digits;
};

// The block passes, chosen once, before main. AVX2 is taken only where it
// is usable, not merely listed: a processor may have it while the system
// does not save its registers. QUORVALE_AVX2 and QUORVALE_SIMD128 are
// defined where their units are built.
BlockPasses chooseBlocks() {
#ifdef QUORVALE_SIMD128
  return {simd128BlankBlocksEnd, simd128KeyBlocksEnd, simd128ZeroBlocksEnd,
          simd128DigitBlocksEnd};
#else
#ifdef QUORVALE_AVX2
  if (avx2Usable()) {
    return {avx2BlankBlocksEnd, avx2KeyBlocksEnd, avx2ZeroBlocksEnd,
            avx2DigitBlocksEnd};
  }
#endif
  return {blocksEnd<blockOf<notBlank>>, blocksEnd<blockOfKey>,
          blocksEnd<blockOf<notZero>>, blocksEnd<blockOf<notDigit>>};
#endif
}
const BlockPasses chosen = chooseBlocks();

template <bool (*takes)(char)>
const char *walk(const char *from, const char *end) {
  while (from != end && takes(*from)) {
    ++from;
  }
  return from;
}

bool isBlank(char byte) {
  return notBlank(static_cast<unsigned char>(byte)) == 0;
}
bool isKeyByte(char byte) { return !isBlank(byte); }
bool isZero(char byte) { return byte == '0'; }
bool isDigit(char byte) {
  return notDigit(static_cast<unsigned char>(byte)) == 0;
}

} // namespace

const char *blanksEnd(const char *from, const char *end) {
  return walk<isBlank>(chosen.blanks(from, end), end);
}

const char *keyEnd(const char *from, const char *end) {
  return walk<isKeyByte>(chosen.key(from, end), end);
}

const char *zerosEnd(const char *from, const char *end) {
  return walk<isZero>(chosen.zeros(from, end), end);
}

const char *digitsEnd(const char *from, const char *end) {
  return walk<isDigit>(chosen.digits(from, end), end);
}
