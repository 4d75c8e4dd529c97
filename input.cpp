#include "input.h"

#include "output.h"
#include "platform.h"

#include <cerrno>
#include <cstring>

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

bool isSpace(char byte) {
  return byte == ' ' || (byte >= '\t' && byte <= '\r');
}

bool isDigit(char byte) { return byte >= '0' && byte <= '9'; }

constexpr std::uint64_t eachByte = 0x0101010101010101u;
constexpr std::uint64_t highBits = 0x8080808080808080u;

std::uint64_t eightBytes(std::size_t at) {
  std::uint64_t bytes = 0;
  std::memcpy(&bytes, inBuffer + at, sizeof bytes);
  return bytes;
}

// Moves `from` on towards `end` past whole words of eight bytes in none of
// which `stops` finds a byte that ends the run (it is nonzero where one
// does); the caller takes the rest a byte at a time. Thirty-two bytes a
// step, four words whose tests are joined: a run of megabytes is mostly
// passed here.
template <typename Stops>
std::size_t passRun(std::size_t from, std::size_t end, Stops stops) {
  while (end - from >= 32 &&
         (stops(eightBytes(from)) | stops(eightBytes(from + 8)) |
          stops(eightBytes(from + 16)) | stops(eightBytes(from + 24))) == 0) {
    from += 32;
  }
  while (end - from >= 8 && stops(eightBytes(from)) == 0) {
    from += 8;
  }
  return from;
}

std::uint64_t notAllSpaces(std::uint64_t bytes) {
  return bytes ^ (eachByte * ' ');
}

// A key is mostly bytes above the space: eight with none below 0x21 hold no
// whitespace.
std::uint64_t anyBelowBang(std::uint64_t bytes) {
  return (bytes - eachByte * 0x21) & ~bytes & highBits;
}

std::uint64_t anyNotDigit(std::uint64_t bytes) {
  return ((bytes - eachByte * '0') | (bytes + eachByte * (0x7F - '9'))) &
         highBits;
}

// Moves past every byte that `takes`, across reads, where `stops` is the
// same test of eight bytes at once (see passRun); false where input ends
// first. Whitespace before an item, and digits past a value's bound.
template <std::uint64_t (*stops)(std::uint64_t), bool (*takes)(char)>
bool skipAll() {
  for (;;) {
    inStart = passRun(inStart, inEnd, stops);
    for (; inStart < inEnd; ++inStart) {
      if (!takes(inBuffer[inStart])) {
        return true;
      }
    }
    if (!refill()) {
      return false;
    }
  }
}

// Where the first whitespace byte from `from` on stands, or `end`.
std::size_t spaceFrom(std::size_t from, std::size_t end) {
  from = passRun(from, end, anyBelowBang);
  while (from < end && !isSpace(inBuffer[from])) {
    ++from;
  }
  return from;
}

// The start of every read: false, for good, once a read has failed or the
// end of input has been seen, and where only whitespace is left.
bool itemAhead() {
  if (inputFailed || inputEnded || !skipAll<notAllSpaces, isSpace>()) {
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
    const std::size_t stop = spaceFrom(inStart, inEnd);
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
  // Every digit is taken, however many; past the bound only the fact counts.
  constexpr std::int64_t beyond = std::int64_t{INT32_MAX} + 2;
  std::int64_t magnitude = 0;
  bool digits = false;
  for (char byte = 0; peek(byte) && isDigit(byte); ++inStart) {
    digits = true;
    if (magnitude >= beyond) {
      skipAll<anyNotDigit, isDigit>();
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
