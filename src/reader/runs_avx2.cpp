// The reader's block tests with AVX2, 32 bytes an instruction.
//
// Built with -mavx2. It uses nothing from the C++ library, whose template
// code built here could be what the linker keeps for the other units too.
#include "runs_avx2.h"

#include "run_blocks.h"

#include <immintrin.h>
// glibc has asked the processor what it offers before main, and says whether
// the system saves AVX's registers as well. clang++ cannot read this header,
// which is C (_Bool), and asks through libgcc, which says the same.
#if __has_include(<sys/platform/x86.h>) && !defined(__clang__)
#define QUORVALE_GLIBC_CPU_FEATURES 1
#include <sys/platform/x86.h>
#endif

namespace {

// A block is eight loads of 32 bytes. -O3 unrolls the loop over them, so
// the eight are tested side by side; -O2, which the package is built with,
// does not unless told, and then walks the block one load at a time.
#define QUORVALE_UNROLL_BLOCK _Pragma("GCC unroll 8")
static_assert(runBlockBytes / 32 == 8, "the unroll count is a block's loads");

__m256i bytesAt(const char *at) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(at));
}

// AVX2's byte shuffle tells the six blanks apart in one step: a byte's low
// four bits pick an entry of `blankRow`, and the byte is blank exactly where
// it equals that entry (a byte from 0x80 up picks 0, which it is not): all
// ones in the lanes of blanks.
__m256i blanksAt(const char *at) {
  const __m256i blankRow = _mm256_broadcastsi128_si256(_mm_setr_epi8(
      ' ', 0, 0, 0, 0, 0, 0, 0, 0, '\t', '\n', '\v', '\f', '\r', 0, 0));
  const __m256i bytes = bytesAt(at);
  return _mm256_cmpeq_epi8(_mm256_shuffle_epi8(blankRow, bytes), bytes);
}

bool blockOfBlanksAvx2(const char *at) {
  __m256i blank = _mm256_set1_epi8(-1);
  QUORVALE_UNROLL_BLOCK
  for (std::size_t n = 0; n < runBlockBytes; n += sizeof(__m256i)) {
    blank = _mm256_and_si256(blank, blanksAt(at + n));
  }
  return _mm256_testc_si256(blank, _mm256_set1_epi8(-1)) != 0;
}

bool blockOfKeyAvx2(const char *at) {
  __m256i blank = _mm256_setzero_si256();
  QUORVALE_UNROLL_BLOCK
  for (std::size_t n = 0; n < runBlockBytes; n += sizeof(__m256i)) {
    blank = _mm256_or_si256(blank, blanksAt(at + n));
  }
  return _mm256_testz_si256(blank, blank) != 0;
}

// The baseline's tests, built for AVX2, fold each block down to one byte,
// five halvings in a chain; these end in one test of all 32 lanes, and
// passed 50,000,000 leading zeros and digits measurably faster
// (bench/README.md).
bool blockOfZerosAvx2(const char *at) {
  const __m256i zero = _mm256_set1_epi8('0');
  __m256i other = _mm256_setzero_si256();
  QUORVALE_UNROLL_BLOCK
  for (std::size_t n = 0; n < runBlockBytes; n += sizeof(__m256i)) {
    other = _mm256_or_si256(other, _mm256_xor_si256(bytesAt(at + n), zero));
  }
  return _mm256_testz_si256(other, other) != 0;
}

// A block is all digits where its lowest byte is '0' or above and its
// highest '9' or below, unsigned: two steps a lane, against notDigit's
// three.
bool blockOfDigitsAvx2(const char *at) {
  __m256i lowest = _mm256_set1_epi8(-1);
  __m256i highest = _mm256_setzero_si256();
  QUORVALE_UNROLL_BLOCK
  for (std::size_t n = 0; n < runBlockBytes; n += sizeof(__m256i)) {
    lowest = _mm256_min_epu8(lowest, bytesAt(at + n));
    highest = _mm256_max_epu8(highest, bytesAt(at + n));
  }
  const __m256i outside =
      _mm256_or_si256(_mm256_subs_epu8(_mm256_set1_epi8('0'), lowest),
                      _mm256_subs_epu8(highest, _mm256_set1_epi8('9')));
  return _mm256_testz_si256(outside, outside) != 0;
}

} // namespace

bool avx2Usable() {
#ifdef QUORVALE_GLIBC_CPU_FEATURES
  return CPU_FEATURE_ACTIVE(AVX2);
#else
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") != 0;
#endif
}

const char *avx2BlankBlocksEnd(const char *from, const char *end) {
  return blocksEnd<blockOfBlanksAvx2>(from, end);
}

const char *avx2KeyBlocksEnd(const char *from, const char *end) {
  return blocksEnd<blockOfKeyAvx2>(from, end);
}

const char *avx2ZeroBlocksEnd(const char *from, const char *end) {
  return blocksEnd<blockOfZerosAvx2>(from, end);
}

const char *avx2DigitBlocksEnd(const char *from, const char *end) {
  return blocksEnd<blockOfDigitsAvx2>(from, end);
}
