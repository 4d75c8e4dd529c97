#include "input.h"

#include "output.h"
#include "platform.h"

#include <cerrno>
#include <cstring>

// Most x86-64 processors made since 2013 have AVX2, which looks at 32 bytes
// an instruction where the baseline looks at 16; see passBlocks.
#if defined(__x86_64__) && defined(__GNUC__)
#define QUORVALE_WIDE_BLOCKS 1
#include <immintrin.h>
// glibc has asked the processor what it offers before main; see
// hasWideBlocks. clang++ cannot read this header, which is C (_Bool).
#if __has_include(<sys/platform/x86.h>) && !defined(__clang__)
#define QUORVALE_GLIBC_CPU_FEATURES 1
#include <sys/platform/x86.h>
#endif
#endif

namespace {

// Large enough that a long key arrives in few reads.
constexpr std::size_t inCapacity = std::size_t{1} << 17;
char inBuffer[inCapacity];
std::size_t inStart = 0; // the next byte not yet taken
std::size_t inEnd = 0;
bool inputEnded = false;  // a read of descriptor 0 returned nothing
bool inputFailed = false; // an item could not be read

// The read is what failed, so that is what the line names, even where the
// same cause (a terminal that hung up) keeps the prompt's line from being
// ended.
[[noreturn]] void failInput(int cause) {
  put("\n");
  flushAsFarAsPossible();
  failRun("read standard input", cause);
}

// Fills the empty buffer; false at the end of input.
bool refill() {
  if (inputEnded) {
    return false;
  }
  const std::ptrdiff_t got = readInput(inBuffer, inCapacity);
  if (got < 0) {
    failInput(errno);
  }
  inStart = 0;
  inEnd = static_cast<std::size_t>(got);
  inputEnded = got == 0;
  return !inputEnded;
}

// How far a byte is from being whitespace, zero for exactly the six
// whitespace bytes: tab to carriage return are 9 to 13, so less 9 they are 0
// to 4, and the space XOR ' ' is 0. Written so that a compiler can test a
// block of bytes at once, with saturating subtraction, min and or.
unsigned char notSpace(unsigned char byte) {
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

bool isSpace(char byte) {
  return notSpace(static_cast<unsigned char>(byte)) == 0;
}
bool isDigit(char byte) {
  return notDigit(static_cast<unsigned char>(byte)) == 0;
}
bool isZero(char byte) {
  return notZero(static_cast<unsigned char>(byte)) == 0;
}

// A run of megabytes is passed a block at a time; the block that holds the
// run's end is looked at a byte at a time.
constexpr std::size_t blockBytes = 256;

// Whether `notThis` is zero for every byte of the block at `at`: the block
// is all blanks, all digits or all zeros.
template <unsigned char (*notThis)(unsigned char)>
bool blockOfThis(std::size_t at) {
  unsigned char refused = 0;
  for (std::size_t n = 0; n < blockBytes; ++n) {
    refused |= notThis(static_cast<unsigned char>(inBuffer[at + n]));
  }
  return refused == 0;
}

// Whether the block at `at` holds no whitespace: the middle of a long key.
bool blockOfKey(std::size_t at) {
  unsigned char nearest = 0xFF;
  for (std::size_t n = 0; n < blockBytes; ++n) {
    const unsigned char distance =
        notSpace(static_cast<unsigned char>(inBuffer[at + n]));
    nearest = distance < nearest ? distance : nearest;
  }
  return nearest != 0;
}

// Where the first block from `from` on that is not all taken starts, or
// where fewer than a block's bytes are left before `end`.
template <bool (*block)(std::size_t)>
std::size_t blocksEnd(std::size_t from, std::size_t end) {
  while (end - from >= blockBytes && block(from)) {
    from += blockBytes;
  }
  return from;
}

// Where the processor has AVX2, every block test has a twin written for it,
// and the block steps are built for it too, with the twins inside them.
#ifdef QUORVALE_WIDE_BLOCKS

// A block is eight loads of 32 bytes. -O3 unrolls the loop over them, so
// the eight are tested side by side; -O2, which the package is built with,
// does not unless told, and then walks the block one load at a time.
#define QUORVALE_UNROLL_BLOCK _Pragma("GCC unroll 8")
static_assert(blockBytes / 32 == 8, "the unroll count is a block's loads");

__attribute__((target("avx2"))) __m256i bytesAt(std::size_t at) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(inBuffer + at));
}

// AVX2's byte shuffle tells the six blanks apart in one step: a byte's low
// four bits pick an entry of `blankRow`, and the byte is blank exactly where
// it equals that entry (a byte from 0x80 up picks 0, which it is not). That
// is half the work of notSpace's three steps.
__attribute__((target("avx2"))) __m256i blanksAt(std::size_t at) {
  const __m256i blankRow = _mm256_broadcastsi128_si256(_mm_setr_epi8(
      ' ', 0, 0, 0, 0, 0, 0, 0, 0, '\t', '\n', '\v', '\f', '\r', 0, 0));
  const __m256i bytes = bytesAt(at);
  return _mm256_cmpeq_epi8(_mm256_shuffle_epi8(blankRow, bytes), bytes);
}

__attribute__((target("avx2"))) bool wideBlockOfBlanks(std::size_t at) {
  __m256i blank = _mm256_set1_epi8(-1);
  QUORVALE_UNROLL_BLOCK
  for (std::size_t n = 0; n < blockBytes; n += sizeof(__m256i)) {
    blank = _mm256_and_si256(blank, blanksAt(at + n));
  }
  return _mm256_testc_si256(blank, _mm256_set1_epi8(-1)) != 0;
}

__attribute__((target("avx2"))) bool wideBlockOfKey(std::size_t at) {
  __m256i blank = _mm256_setzero_si256();
  QUORVALE_UNROLL_BLOCK
  for (std::size_t n = 0; n < blockBytes; n += sizeof(__m256i)) {
    blank = _mm256_or_si256(blank, blanksAt(at + n));
  }
  return _mm256_testz_si256(blank, blank) != 0;
}

// The plain tests, built for AVX2, fold each block down to one byte, five
// halvings in a chain; the twins end in one test of all 32 lanes.
__attribute__((target("avx2"))) bool wideBlockOfZeros(std::size_t at) {
  const __m256i zero = _mm256_set1_epi8('0');
  __m256i other = _mm256_setzero_si256();
  QUORVALE_UNROLL_BLOCK
  for (std::size_t n = 0; n < blockBytes; n += sizeof(__m256i)) {
    other = _mm256_or_si256(other, _mm256_xor_si256(bytesAt(at + n), zero));
  }
  return _mm256_testz_si256(other, other) != 0;
}

// A block is all digits where its lowest byte is '0' or above and its
// highest '9' or below: two steps a lane, against notDigit's three.
__attribute__((target("avx2"))) bool wideBlockOfDigits(std::size_t at) {
  __m256i lowest = _mm256_set1_epi8(-1);
  __m256i highest = _mm256_setzero_si256();
  QUORVALE_UNROLL_BLOCK
  for (std::size_t n = 0; n < blockBytes; n += sizeof(__m256i)) {
    lowest = _mm256_min_epu8(lowest, bytesAt(at + n));
    highest = _mm256_max_epu8(highest, bytesAt(at + n));
  }
  const __m256i outside =
      _mm256_or_si256(_mm256_subs_epu8(_mm256_set1_epi8('0'), lowest),
                      _mm256_subs_epu8(highest, _mm256_set1_epi8('9')));
  return _mm256_testz_si256(outside, outside) != 0;
}

// The AVX2 twin of each block test.
template <bool (*block)(std::size_t)>
constexpr bool (*wideBlock)(std::size_t) = nullptr;
template <>
constexpr bool (*wideBlock<blockOfThis<notSpace>>)(std::size_t) =
    wideBlockOfBlanks;
template <>
constexpr bool (*wideBlock<blockOfKey>)(std::size_t) = wideBlockOfKey;
template <>
constexpr bool (*wideBlock<blockOfThis<notZero>>)(std::size_t) =
    wideBlockOfZeros;
template <>
constexpr bool (*wideBlock<blockOfThis<notDigit>>)(std::size_t) =
    wideBlockOfDigits;

template <bool (*block)(std::size_t)>
__attribute__((target("avx2"), flatten)) std::size_t
wideBlocksEnd(std::size_t from, std::size_t end) {
  static_assert(wideBlock<block> != nullptr, "a block test without a twin");
  return blocksEnd<wideBlock<block>>(from, end);
}

// Each question to the processor is a trap on a virtual machine, some 6 µs,
// and libgcc's check asks a dozen at every start; glibc's answer is there
// already.
bool hasWideBlocks() {
#ifdef QUORVALE_GLIBC_CPU_FEATURES
  return CPU_FEATURE_ACTIVE(AVX2);
#else
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
#endif
}
const bool wideBlocks = hasWideBlocks();
#endif

template <bool (*block)(std::size_t)>
std::size_t passBlocks(std::size_t from, std::size_t end) {
#ifdef QUORVALE_WIDE_BLOCKS
  if (wideBlocks) {
    return wideBlocksEnd<block>(from, end);
  }
#endif
  return blocksEnd<block>(from, end);
}

// Where the first byte from `from` on that `takes` refuses stands, or
// `end`, passing whole blocks where `block` says all are taken: the block
// that `block` refuses holds the byte, so only that one is walked.
template <bool (*block)(std::size_t), bool (*takes)(char)>
std::size_t runEnd(std::size_t from, std::size_t end) {
  from = passBlocks<block>(from, end);
  while (from < end && takes(inBuffer[from])) {
    ++from;
  }
  return from;
}

bool isKeyByte(char byte) { return !isSpace(byte); }

// Moves past every byte that `takes`, across reads; false where input ends
// first. Whitespace before an item, a value's leading zeros, and digits past
// its bound.
template <bool (*block)(std::size_t), bool (*takes)(char)> bool skipAll() {
  for (;;) {
    inStart = runEnd<block, takes>(inStart, inEnd);
    if (inStart != inEnd) {
      return true;
    }
    if (!refill()) {
      return false;
    }
  }
}

// The start of every read: false, for good, once a read has failed or the
// end of input has been seen, and where only whitespace is left.
bool itemAhead() {
  if (inputFailed || inputEnded || !skipAll<blockOfThis<notSpace>, isSpace>()) {
    inputFailed = true;
    return false;
  }
  return true;
}

// The next byte, not taken; false at the end of input.
bool peek(char &byte) {
  if (inStart == inEnd && !refill()) {
    return false;
  }
  byte = inBuffer[inStart];
  return true;
}

// A key that runs on past the buffer grows by doubling, each step copied
// into fresh pages, which for a key of megabytes costs more than reading it.
// Where standard input is a file whose rest is at most eight times what the
// key holds so far, room for all of it is made at once: the key cannot be
// longer, and never takes more room than eight times what it has read.
void makeRoomForRestOfFile(std::string &word) {
  const std::uintmax_t rest = inputFileRest();
  const std::uintmax_t whole = word.size() + rest;
  if (rest <= 8 * std::uintmax_t{word.size()} && whole > word.capacity() &&
      whole <= word.max_size()) {
    word.reserve(static_cast<std::size_t>(whole));
  }
}

} // namespace

bool readWord(std::string &word) {
  if (!itemAhead()) {
    return false;
  }
  word.clear();
  for (;;) {
    const std::size_t stop = runEnd<blockOfKey, isKeyByte>(inStart, inEnd);
    word.append(inBuffer + inStart, stop - inStart);
    inStart = stop;
    if (inStart != inEnd) {
      return true;
    }
    if (word.size() + inCapacity > word.capacity()) {
      makeRoomForRestOfFile(word);
    }
    if (!refill()) {
      return true;
    }
  }
}

bool readNumber(std::int32_t &number) {
  if (!itemAhead()) {
    return false;
  }
  const char sign = inBuffer[inStart];
  const bool negative = sign == '-';
  if (sign == '+' || sign == '-') {
    ++inStart;
  }
  // Every digit is taken, however many. Leading zeros add nothing, and past
  // the bound only the fact counts: both are passed as whitespace is.
  char byte = 0;
  bool digits = peek(byte) && isZero(byte);
  if (digits) {
    skipAll<blockOfThis<notZero>, isZero>();
  }
  constexpr std::int64_t beyond = std::int64_t{INT32_MAX} + 2;
  std::int64_t magnitude = 0;
  for (; peek(byte) && isDigit(byte); ++inStart) {
    digits = true;
    if (magnitude >= beyond) {
      skipAll<blockOfThis<notDigit>, isDigit>();
      break;
    }
    magnitude = magnitude * 10 + (byte - '0');
  }
  if (!digits) {
    number = 0;
    inputFailed = true;
    return false;
  }
  const std::int64_t value = negative ? -magnitude : magnitude;
  if (value > INT32_MAX || value < INT32_MIN) {
    number = value > 0 ? INT32_MAX : INT32_MIN;
    inputFailed = true;
    return false;
  }
  number = static_cast<std::int32_t>(value);
  return true;
}
