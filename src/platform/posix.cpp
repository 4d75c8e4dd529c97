// The platform unit for POSIX systems: read, write, poll, fstat and the
// pipe's size.
#include "platform.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace {

// Whoever shares a pipe with the program may have made it non-blocking:
// then a read or write that would block waits until the descriptor is ready
// for poll's `events`. False, with errno set, if it cannot.
bool waitUntilReady(int fd, short events) {
  pollfd descriptor{fd, events, 0};
  while (poll(&descriptor, 1, -1) < 0) {
    if (errno != EINTR) {
      return false;
    }
  }
  return true;
}

// Whether standard input is a file, whose status `input` then holds.
bool inputIsFile(struct stat &input) {
  return fstat(STDIN_FILENO, &input) == 0 && S_ISREG(input.st_mode);
}

bool tryAgain(int fd, short events) {
  return errno == EINTR || ((errno == EAGAIN || errno == EWOULDBLOCK) &&
                            waitUntilReady(fd, events));
}

} // namespace

std::ptrdiff_t readInput(char *buffer, std::size_t capacity) {
  for (;;) {
    const ssize_t got = read(STDIN_FILENO, buffer, capacity);
    if (got >= 0 || !tryAgain(STDIN_FILENO, POLLIN)) {
      return got;
    }
  }
}

std::ptrdiff_t writeOutput(const char *bytes, std::size_t count) {
  for (;;) {
    const ssize_t written = write(STDOUT_FILENO, bytes, count);
    if (written >= 0 || !tryAgain(STDOUT_FILENO, POLLOUT)) {
      return written;
    }
  }
}

std::uintmax_t inputFileRest() {
  struct stat input = {};
  if (!inputIsFile(input)) {
    return 0;
  }
  const off_t at = lseek(STDIN_FILENO, 0, SEEK_CUR);
  if (at < 0 || input.st_size <= at) {
    return 0;
  }
  return static_cast<std::uintmax_t>(input.st_size - at);
}

bool inputMayWait() {
  struct stat input = {};
  return !inputIsFile(input);
}

// 1 MiB, sixteen times the output buffer. The pipe is only ever made
// larger: one that is larger already, or a system limit below the pipe's
// size, leaves it as it is, and so does a size that cannot be changed. Only
// Linux lets a pipe's size be set; other systems keep theirs.
void widenOutputPipe() {
#ifdef F_SETPIPE_SZ
  struct stat output = {};
  if (fstat(STDOUT_FILENO, &output) != 0 || !S_ISFIFO(output.st_mode)) {
    return;
  }
  long wanted = 1L << 20;
  if (std::FILE *limit = std::fopen("/proc/sys/fs/pipe-max-size", "r")) {
    long most = 0;
    if (std::fscanf(limit, "%ld", &most) == 1 && most > 0 && most < wanted) {
      wanted = most;
    }
    std::fclose(limit);
  }
  const int current = fcntl(STDOUT_FILENO, F_GETPIPE_SZ);
  if (current >= 0 && wanted > current) {
    fcntl(STDOUT_FILENO, F_SETPIPE_SZ, static_cast<int>(wanted));
  }
#endif
}
