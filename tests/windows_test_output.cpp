// On Windows the test programs' standard output is in text mode, which
// writes "\r\n" for each "\n": CMake, which reads their list of tests, would
// take the "\r" for part of each name. Binary mode, set before main.
#include <fcntl.h>
#include <io.h>

#include <cstdio>

namespace {
const int binaryStandardOutput = _setmode(_fileno(stdout), _O_BINARY);
} // namespace
