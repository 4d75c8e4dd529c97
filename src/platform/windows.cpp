// The platform unit for Windows: standard input and output in the C
// runtime's text mode, as a console program's are on Windows: "\r\n" read
// comes in as "\n", a Ctrl-Z byte ends the input, as it does at the console,
// and each "\n" written goes out as "\r\n". That last step is the program's
// own (windows_output.h), and the bytes are written with WriteFile: the C
// runtime's write (Wine's, in text and binary mode alike), when the disk
// fills partway through its bytes, fails with EINVAL and no Windows error,
// where WriteFile writes what fits and then names the full disk.
#include "platform.h"

#include "windows_errors.h"
#include "windows_output.h"

#include <fcntl.h>
#include <io.h>
#include <stdlib.h>
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <climits>

namespace {

// _read takes an unsigned count of at most INT_MAX; so does each write here.
unsigned int countOf(std::size_t bytes) {
  return static_cast<unsigned int>(
      std::min<std::size_t>(bytes, static_cast<std::size_t>(INT_MAX)));
}

// WriteFile on descriptor 1, its failure named by its errno.
WriterAnswer writeFile(const char *bytes, std::size_t count) {
  const auto output = reinterpret_cast<HANDLE>(_get_osfhandle(1));
  if (output == INVALID_HANDLE_VALUE) {
    return {0, EBADF};
  }
  DWORD written = 0;
  if (WriteFile(output, bytes, countOf(count), &written, nullptr) == 0) {
    return {0, errnoOfWindowsError(GetLastError(), EIO)};
  }
  return {written, 0};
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

std::ptrdiff_t writeOutput(const char *bytes, std::size_t count) {
  return writeTaken(writeFile, outputIsText(), bytes, count);
}

// Text mode makes the bytes read fewer than the file's, so its size tells
// nothing exact: room for a long key grows as it is read.
std::uintmax_t inputFileRest() { return 0; }

// Text mode reads a file as it reads the console; every prompt is shown.
bool inputMayWait() { return true; }

// A Windows pipe's size is set when it is made, by whoever makes it.
void widenOutputPipe() {}
