// The platform unit for WebAssembly. Standard input and output are whatever
// hands the module its bytes: Node.js's descriptors 0 and 1, or the page's
// worker (web/pre.js sets up either). Emscripten's own standard streams would
// pass them through UTF-8 text, turning every byte from 0x80 up into U+FFFD,
// so the bytes go through the host's read and write as they are. A read
// waits for the learner without blocking the page: the module is built with
// Asyncify, which unwinds it while the host's promise is pending. Only a
// host that answers with a promise is waited for that way; one that answers
// at once (Node.js always, the page's worker mostly) costs a plain call.
#include "platform.h"

#include <emscripten.h>

#include <cerrno>
#include <climits>
#include <cstring>

// Each returns what it moved, or -1 with the cause's name ("EPIPE") in
// `cause`, 16 bytes (web/pre.js's quorvaleAnswer), or hostWaits where the
// host answered with a promise, which hostAwait then waits for. Their
// bodies are JavaScript, which clang-format would lay out as C++.
// clang-format off
EM_JS(int, hostRead, (char *buffer, int capacity, char *cause), {
  return Module.quorvaleAnswer(
      Module.quorvaleHost.read(HEAPU8.subarray(buffer, buffer + capacity)), cause);
});

EM_JS(int, hostWrite, (const char *bytes, int count, char *cause), {
  return Module.quorvaleAnswer(
      Module.quorvaleHost.write(HEAPU8.subarray(bytes, bytes + count)), cause);
});

EM_ASYNC_JS(int, hostAwait, (char *cause), {
  return Module.quorvaleAnswer(await Module.quorvaleAwaited(), cause);
});

EM_JS(int, hostInputMayWait, (), { return Module.quorvaleHost.mayWait(); });
// clang-format on

namespace {

int countOf(std::size_t bytes) {
  return static_cast<int>(bytes < INT_MAX ? bytes : INT_MAX);
}

// The causes a host names, as Node.js names them (libuv's names, POSIX's),
// each the errno of that name; any other is EIO.
int errnoNamed(const char *cause) {
  static const struct {
    const char *name;
    int number;
  } known[] = {{"EPIPE", EPIPE},
               {"ENOSPC", ENOSPC},
               {"EBADF", EBADF},
               {"EISDIR", EISDIR},
               {"EINVAL", EINVAL},
               {"EFBIG", EFBIG},
               {"ENXIO", ENXIO},
               {"EACCES", EACCES},
               {"EROFS", EROFS},
               {"EPERM", EPERM},
               {"ENOENT", ENOENT},
               {"ENOMEM", ENOMEM},
               {"EFAULT", EFAULT},
               {"EBUSY", EBUSY},
               {"ENODEV", ENODEV},
               {"ENOTDIR", ENOTDIR},
               {"EMFILE", EMFILE},
               {"ENFILE", ENFILE},
               {"ENOTTY", ENOTTY},
               {"ESPIPE", ESPIPE},
               {"EDQUOT", EDQUOT},
               {"ENOBUFS", ENOBUFS},
               {"ECONNRESET", ECONNRESET},
               {"ECONNABORTED", ECONNABORTED},
               {"ECONNREFUSED", ECONNREFUSED},
               {"ENOTCONN", ENOTCONN},
               {"ETIMEDOUT", ETIMEDOUT},
               {"ESHUTDOWN", ESHUTDOWN},
               {"ENETDOWN", ENETDOWN},
               {"ENETUNREACH", ENETUNREACH},
               {"ENETRESET", ENETRESET},
               {"EHOSTUNREACH", EHOSTUNREACH},
               {"EHOSTDOWN", EHOSTDOWN},
               {"EOVERFLOW", EOVERFLOW},
               {"EIO", EIO}};
  for (const auto &each : known) {
    if (std::strcmp(cause, each.name) == 0) {
      return each.number;
    }
  }
  return EIO;
}

// What web/pre.js's quorvaleAnswer gives for a promise.
constexpr int hostWaits = -2;

std::ptrdiff_t withCause(int moved, char *cause) {
  if (moved == hostWaits) {
    moved = hostAwait(cause);
  }
  if (moved < 0) {
    errno = errnoNamed(cause);
  }
  return moved;
}

} // namespace

std::ptrdiff_t readInput(char *buffer, std::size_t capacity) {
  char cause[16] = "";
  return withCause(hostRead(buffer, countOf(capacity), cause), cause);
}

std::ptrdiff_t writeOutput(const char *bytes, std::size_t count) {
  char cause[16] = "";
  return withCause(hostWrite(bytes, countOf(count), cause), cause);
}

// The host reads a file as it reads anything else.
std::uintmax_t inputFileRest() { return 0; }

bool inputMayWait() { return hostInputMayWait() != 0; }

// A pipe's size is the host's.
void widenOutputPipe() {}
