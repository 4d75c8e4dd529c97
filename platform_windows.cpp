// Standard input and output are in the C runtime's text mode, as a console
// program's are on Windows: "\r\n" read comes in as "\n", a Ctrl-Z byte
// ends the input, as it does at the console, and each "\n" written goes out
// as "\r\n". That last step is taken here, and the bytes are written with
// WriteFile: the C runtime's write (Wine's, in text and binary mode alike),
// when the disk fills partway through its bytes, fails with EINVAL and no
// Windows error, where WriteFile writes what fits and then names the full
// disk.
#include "platform.h"
#include "windows_errors.h"

#include <fcntl.h>
#include <io.h>
#include <stdlib.h>
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

namespace {

// _read takes an unsigned count of at most INT_MAX; so does each write here.
unsigned int countOf(std::size_t bytes) {
  return static_cast<unsigned int>(
      std::min<std::size_t>(bytes, static_cast<std::size_t>(INT_MAX)));
}

// A write's bytes, each "\n" made "\r\n": at most twice what is taken.
constexpr std::size_t takenAtOnce = 64 * 1024;
char widened[2 * takenAtOnce];

// Writes `count` bytes in full: true, or false with errno set. What went
// out before a failure is a prefix of them.
bool writeWhole(const char *bytes, std::size_t count) {
  const auto output = reinterpret_cast<HANDLE>(_get_osfhandle(1));
  if (output == INVALID_HANDLE_VALUE) {
    return false; // errno is EBADF
  }
  for (std::size_t sent = 0; sent < count;) {
    DWORD written = 0;
    if (WriteFile(output, bytes + sent, countOf(count - sent), &written,
                  nullptr) == 0) {
      errno = errnoOfWindowsError(GetLastError(), EIO);
      return false;
    }
    // Nothing written, with no error, is how a write meets a full disk.
    if (written == 0) {
      errno = ENOSPC;
      return false;
    }
    sent += written;
  }
  return true;
}

// Whether standard output is in text mode, whose "\n" is written "\r\n".
// Asked at each write, since whoever holds the descriptor may change it.
bool outputIsText() {
  const int mode = _setmode(1, _O_TEXT);
  if (mode != -1) {
    _setmode(1, mode);
  }
  return mode != _O_BINARY;
}

} // namespace

std::ptrdiff_t readInput(char *buffer, std::size_t capacity) {
  const int got = _read(0, buffer, countOf(capacity));
  if (got < 0) {
    errno = errnoOfWindowsError(_doserrno, errno);
  }
  return got;
}

// A "\r" may go out without its "\n" before a failure: the output is still
// a prefix of what the run would have written.
std::ptrdiff_t writeOutput(const char *bytes, std::size_t count) {
  const std::size_t taken = std::min(count, takenAtOnce);
  if (!outputIsText()) {
    return writeWhole(bytes, taken) ? static_cast<std::ptrdiff_t>(taken) : -1;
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
  return writeWhole(widened, length) ? static_cast<std::ptrdiff_t>(taken) : -1;
}

// Text mode makes the bytes read fewer than the file's, so its size tells
// nothing exact: room for a long key grows as it is read.
std::uintmax_t inputFileRest() { return 0; }

// Text mode reads a file as it reads the console; every prompt is shown.
bool inputMayWait() { return true; }

// A Windows pipe's size is set when it is made, by whoever makes it.
void widenOutputPipe() {}
