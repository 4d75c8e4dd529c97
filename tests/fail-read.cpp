// Preloaded into the program by the transcript runner to make one read of
// standard input fail. QUORVALE_FAIL_READ="N NAME" makes the Nth read of
// descriptor 0 (counting from 1) return -1 with errno NAME (EIO, EINTR,
// EAGAIN, EISDIR); every other read goes through untouched.
// QUORVALE_FAIL_READ="N NAME hangup" is a terminal that hangs up: from that
// read on, every write to descriptor 1 fails with NAME too.
#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

struct Injection {
  long readNumber = 0; // 0: inject nothing
  int cause = 0;
  bool hangup = false;
};

Injection chosenInjection() {
  const char *request = std::getenv("QUORVALE_FAIL_READ");
  long readNumber = 0;
  char name[16] = {};
  char mode[16] = {};
  if (request == nullptr ||
      std::sscanf(request, "%ld %15s %15s", &readNumber, name, mode) < 2) {
    return {};
  }
  const bool hangup = std::strcmp(mode, "hangup") == 0;
  if (!hangup && mode[0] != '\0') {
    std::fprintf(stderr, "fail-read: unknown mode %s\n", mode);
    std::abort();
  }
  const struct {
    const char *name;
    int cause;
  } causes[] = {
      {"EIO", EIO}, {"EINTR", EINTR}, {"EAGAIN", EAGAIN}, {"EISDIR", EISDIR}};
  for (const auto &known : causes) {
    if (std::strcmp(name, known.name) == 0) {
      return {readNumber, known.cause, hangup};
    }
  }
  std::fprintf(stderr, "fail-read: unknown errno name %s\n", name);
  std::abort();
}

const Injection &injection() {
  static const Injection chosen = chosenInjection();
  return chosen;
}

bool hungUp = false;

} // namespace

extern "C" ssize_t read(int fd, void *buffer, size_t count) {
  using Read = ssize_t (*)(int, void *, size_t);
  static const auto realRead = reinterpret_cast<Read>(dlsym(RTLD_NEXT, "read"));
  static long inputReads = 0;
  if (fd == 0 && ++inputReads == injection().readNumber) {
    hungUp = injection().hangup;
    errno = injection().cause;
    return -1;
  }
  return realRead(fd, buffer, count);
}

extern "C" ssize_t write(int fd, const void *buffer, size_t count) {
  using Write = ssize_t (*)(int, const void *, size_t);
  static const auto realWrite =
      reinterpret_cast<Write>(dlsym(RTLD_NEXT, "write"));
  if (fd == 1 && hungUp) {
    errno = injection().cause;
    return -1;
  }
  return realWrite(fd, buffer, count);
}
