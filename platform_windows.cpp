// Standard input and output stay in the C runtime's text mode, as a console
// program's are on Windows: each "\n" written goes out as "\r\n", "\r\n"
// read comes in as "\n", and a Ctrl-Z byte ends the input, as it does at
// the console.
#include "platform.h"

#include <io.h>
#include <winerror.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>

namespace {

// _read and _write take an unsigned count of at most INT_MAX.
unsigned int countOf(std::size_t bytes) {
  return static_cast<unsigned int>(
      std::min<std::size_t>(bytes, static_cast<std::size_t>(INT_MAX)));
}

} // namespace

std::ptrdiff_t readInput(char *buffer, std::size_t capacity) {
  return _read(0, buffer, countOf(capacity));
}

// A reader that has gone away fails a write with ERROR_NO_DATA (Wine says
// ERROR_PIPE_NOT_CONNECTED), which the C runtime calls EINVAL: it is
// reported as the broken pipe it is, as a POSIX system reports it.
std::ptrdiff_t writeOutput(const char *bytes, std::size_t count) {
  const int written = _write(1, bytes, countOf(count));
  if (written < 0 &&
      (_doserrno == ERROR_NO_DATA || _doserrno == ERROR_BROKEN_PIPE ||
       _doserrno == ERROR_PIPE_NOT_CONNECTED)) {
    errno = EPIPE;
  }
  return written;
}

// Text mode makes the bytes read fewer than the file's, so its size tells
// nothing exact: room for a long key grows as it is read.
std::uintmax_t inputFileRest() { return 0; }

// Text mode reads a file as it reads the console; every prompt is shown.
bool inputMayWait() { return true; }

// A Windows pipe's size is set when it is made, by whoever makes it.
void widenOutputPipe() {}
