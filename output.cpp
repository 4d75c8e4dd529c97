#include "output.h"
#include "platform.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// A listing of millions of buckets costs few writes: flushOutput() empties
// the buffer only where a reader must see text, or when it is full.
constexpr std::size_t outCapacity = std::size_t{1} << 16;
char outBuffer[outCapacity];
std::size_t outUsed = 0;

// The last byte that went out to descriptor 1; a newline before anything
// did, since then no line is open either.
char lastWritten = '\n';

// False, with errno set, when the bytes could not all be written. A write
// that takes only part of the bytes goes on from where it stopped.
bool writeAll(const char *bytes, std::size_t count) {
  while (count != 0) {
    const std::ptrdiff_t written = writeOutput(bytes, count);
    if (written < 0) {
      return false;
    }
    if (written > 0) {
      lastWritten = bytes[written - 1];
    }
    bytes += written;
    count -= static_cast<std::size_t>(written);
  }
  return true;
}

// Whether the output so far, buffered or written, ends inside a line.
bool lineOpen() {
  return (outUsed != 0 ? outBuffer[outUsed - 1] : lastWritten) != '\n';
}

// _Exit skips what exit runs, the coverage counters' dump among them: a
// build that measures coverage dumps them first.
#ifdef QUORVALE_COVERAGE
extern "C" void __gcov_dump(); // NOLINT(bugprone-reserved-identifier)
#endif
[[noreturn]] void exitAtOnce(int status) {
#ifdef QUORVALE_COVERAGE
  __gcov_dump();
#endif
  std::_Exit(status);
}

void writeOrFail(const char *bytes, std::size_t count) {
  if (!writeAll(bytes, count)) {
    failRun("write standard output", errno);
  }
}

// Called by operator new instead of throwing: an allocation that fails while
// a key is read must not leave the key cut short and then hashed. Memory runs
// out while a long key grows at a read, or at the hash's copy of it just
// after the value is read, both with a prompt's line open; but also at
// start-up or while a pair is stored, where no line is open and none may be
// added.
void outOfMemory() {
  endPromptLine();
  std::fputs("quorvale: out of memory\n", stderr);
  exitAtOnce(1);
}

} // namespace

void startOutput() {
  std::set_new_handler(outOfMemory);
  widenOutputPipe();
}

void put(std::string_view text) {
  if (text.size() > outCapacity - outUsed) {
    flushOutput();
    if (text.size() > outCapacity) {
      writeOrFail(text.data(), text.size());
      return;
    }
  }
  std::memcpy(outBuffer + outUsed, text.data(), text.size());
  outUsed += text.size();
}

void putInt(std::int64_t number) {
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, number).ptr;
  put(std::string_view(digits, static_cast<std::size_t>(end - digits)));
}

void flushOutput() {
  writeOrFail(outBuffer, outUsed);
  outUsed = 0;
}

void endPromptLine() {
  if (lineOpen()) {
    put("\n");
  }
  flushOutput();
}

void flushAsFarAsPossible() {
  if (writeAll(outBuffer, outUsed)) {
    outUsed = 0;
  }
}

// Failures of the process itself, as opposed to anything typed, end the run
// with status 1 and one line on standard error.
void failRun(const char *action, int cause) {
  std::fprintf(stderr, "quorvale: cannot %s: %s\n", action,
               std::strerror(cause));
  std::exit(1);
}
