// The reader: key words and numbers taken from a buffer of standard input.
#include "reader.h"

#include "output.h"
#include "platform.h"
#include "runs.h"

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

// The end of the run from `from` on in the buffer.
using RunEnd = const char *(*)(const char *from, const char *end);
template <RunEnd runEnd> std::size_t endOfRun(std::size_t from) {
  return static_cast<std::size_t>(runEnd(inBuffer + from, inBuffer + inEnd) -
                                  inBuffer);
}

// Moves past the run, across reads; false where input ends first.
// Whitespace before an item, a value's leading zeros, and digits past its
// bound.
template <RunEnd runEnd> bool skipRun() {
  for (;;) {
    inStart = endOfRun<runEnd>(inStart);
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
  if (inputFailed || inputEnded || !skipRun<blanksEnd>()) {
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

bool isDigit(char byte) { return byte >= '0' && byte <= '9'; }

} // namespace

bool readWord(std::string &word) {
  if (!itemAhead()) {
    return false;
  }
  word.clear();
  for (;;) {
    const std::size_t stop = endOfRun<keyEnd>(inStart);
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
  bool digits = peek(byte) && byte == '0';
  if (digits) {
    skipRun<zerosEnd>();
  }
  constexpr std::int64_t beyond = std::int64_t{INT32_MAX} + 2;
  std::int64_t magnitude = 0;
  for (; peek(byte) && isDigit(byte); ++inStart) {
    digits = true;
    if (magnitude >= beyond) {
      skipRun<digitsEnd>();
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
