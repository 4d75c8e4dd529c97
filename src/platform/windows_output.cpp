// Standard output's text mode and whole writes, for the Windows build.
#include "windows_output.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

// A write's bytes, each "\n" made "\r\n": at most twice what is taken.
char widened[2 * takenAtOnce];

// Writes `count` bytes in full: true, or false with errno set. What went
// out before a failure is a prefix of them.
bool writeWhole(Writer writer, const char *bytes, std::size_t count) {
  for (std::size_t sent = 0; sent < count;) {
    const WriterAnswer answer = writer(bytes + sent, count - sent);
    if (answer.failure != 0) {
      errno = answer.failure;
      return false;
    }
    // Nothing written, with no error, is how a write meets a full disk.
    if (answer.written == 0) {
      errno = ENOSPC;
      return false;
    }
    sent += answer.written;
  }
  return true;
}

} // namespace

std::ptrdiff_t writeTaken(Writer writer, bool text, const char *bytes,
                          std::size_t count) {
  const std::size_t taken = std::min(count, takenAtOnce);
  if (!text) {
    return writeWhole(writer, bytes, taken) ? static_cast<std::ptrdiff_t>(taken)
                                            : -1;
  }
  std::size_t length = 0;
  for (std::size_t at = 0; at < taken;) {
    const void *newline = std::memchr(bytes + at, '\n', taken - at);
    const std::size_t end =
        newline == nullptr ? taken
                           : static_cast<std::size_t>(
                                 static_cast<const char *>(newline) - bytes);
    std::memcpy(widened + length, bytes + at, end - at);
    length += end - at;
    if (end == taken) {
      break;
    }
    widened[length++] = '\r';
    widened[length++] = '\n';
    at = end + 1;
  }
  return writeWhole(writer, widened, length)
             ? static_cast<std::ptrdiff_t>(taken)
             : -1;
}
