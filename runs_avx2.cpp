// Built with -mavx2. It uses nothing from the C++ library, whose template
// code built here could be what the linker keeps for the other units too.
#include "runs_avx2.h"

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

// AVX2's byte shuffle tells the six blanks apart in one step: a byte's low
// four bits pick an entry of `blankRow`, and the byte is blank exactly where
// it equals that entry (a byte from 0x80 up picks 0, which it is not): all
// ones in the lanes of blanks.
__m256i blanksAt(const char *at) {
  const __m256i blankRow = _mm256_broadcastsi128_si256(_mm_setr_epi8(
      ' ', 0, 0, 0, 0, 0, 0, 0, 0, '\t', '\n', '\v', '\f', '\r', 0, 0));
  const __m256i bytes =
      _mm256_loadu_si256(reinterpret_cast<const __m256i *>(at));
  return _mm256_cmpeq_epi8(_mm256_shuffle_epi8(blankRow, bytes), bytes);
}

bool blockOfBlanks(const char *at) {
  __m256i blank = _mm256_set1_epi8(-1);
  QUORVALE_UNROLL_BLOCK
  for (std::size_t n = 0; n < runBlockBytes; n += sizeof(__m256i)) {
    blank = _mm256_and_si256(blank, blanksAt(at + n));
  }
  return _mm256_testc_si256(blank, _mm256_set1_epi8(-1)) != 0;
}

bool blockOfKey(const char *at) {
  __m256i blank = _mm256_setzero_si256();
  QUORVALE_UNROLL_BLOCK
  for (std::size_t n = 0; n < runBlockBytes; n += sizeof(__m256i)) {
    blank = _mm256_or_si256(blank, blanksAt(at + n));
  }
  return _mm256_testz_si256(blank, blank) != 0;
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
  while (static_cast<std::size_t>(end - from) >= runBlockBytes &&
         blockOfBlanks(from)) {
    from += runBlockBytes;
  }
  return from;
}

const char *avx2KeyBlocksEnd(const char *from, const char *end) {
  while (static_cast<std::size_t>(end - from) >= runBlockBytes &&
         blockOfKey(from)) {
    from += runBlockBytes;
  }
  return from;
}
