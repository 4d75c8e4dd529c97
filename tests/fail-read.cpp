// Preloaded into the program by the transcript runner to make one read of
// standard input fail. QUORVALE_FAIL_READ="N NAME" makes the Nth read of
// descriptor 0 (counting from 1) return -1 with errno NAME (EIO, EINTR,
// EAGAIN, EISDIR); every other read goes through untouched.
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
};

Injection chosenInjection() {
  const char *request = std::getenv("QUORVALE_FAIL_READ");
  long readNumber = 0;
  char name[16] = {};
  if (request == nullptr ||
      std::sscanf(request, "%ld %15s", &readNumber, name) != 2) {
    return {};
  }
  const struct {
    const char *name;
    int cause;
  } causes[] = {
      {"EIO", EIO}, {"EINTR", EINTR}, {"EAGAIN", EAGAIN}, {"EISDIR", EISDIR}};
  for (const auto &known : causes) {
    if (std::strcmp(name, known.name) == 0) {
      return {readNumber, known.cause};
    }
  }
  std::fprintf(stderr, "fail-read: unknown errno name %s\n", name);
  std::abort();
}

} // namespace

extern "C" ssize_t read(int fd, void *buffer, size_t count) {
  using Read = ssize_t (*)(int, void *, size_t);
  static const auto realRead = reinterpret_cast<Read>(dlsym(RTLD_NEXT, "read"));
  static const Injection injection = chosenInjection();
  static long inputReads = 0;
  if (fd == 0 && ++inputReads == injection.readNumber) {
    errno = injection.cause;
    return -1;
  }
  return realRead(fd, buffer, count);
}
