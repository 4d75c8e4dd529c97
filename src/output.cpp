// Standard output's one buffer, and the report of a failure that ends a run.
#include "output.h"

#include "platform.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>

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

void writeOrFail(const char *bytes, std::size_t count) {
  if (!writeAll(bytes, count)) {
    failRun("write standard output", errno);
  }
}

} // namespace

void startOutput() { widenOutputPipe(); }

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
