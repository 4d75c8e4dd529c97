// Preloaded into the program to make one call of one kind fail, or go only
// part of the way, so that every failure path can be taken in turn.
//
// QUORVALE_FAULT="KIND N MODE" acts on the Nth call (counting from 1), or
// with N "every" on every call, of
//   read     read of descriptor 0: EIO, EINTR, EAGAIN, EISDIR, or short (one
//            byte read); "read N EIO hangup" is a terminal that hangs up: from
//            that read on, every write to descriptor 1 fails with EIO too
//   write    write to descriptor 1: EIO, ENOSPC, EINTR, EAGAIN, or short (one
//            byte written)
//   alloc    malloc or calloc: ENOMEM (operator new allocates through malloc)
//   realloc  realloc: ENOMEM; "realloc N ENOMEM exhausted" is memory that
//            has run out: from that realloc on, every malloc, calloc and
//            realloc fails too
// Every other call goes through untouched. Where QUORVALE_FAULT_COUNTS names
// a file, the library writes there, when the program exits normally, how
// many calls of each kind it made: "read R write W alloc A realloc X".
#include <fcntl.h>
#include <unistd.h>

#include <dlfcn.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// The C library's own allocator, under the names it exports for those who
// stand in for malloc.
// NOLINTBEGIN(bugprone-reserved-identifier)
extern "C" {
void *__libc_malloc(size_t size);
void *__libc_calloc(size_t count, size_t size);
void *__libc_realloc(void *old, size_t size);
}
// NOLINTEND(bugprone-reserved-identifier)

namespace {

enum Kind : std::uint8_t {
  readKind,
  writeKind,
  allocKind,
  reallocKind,
  kindCount
};
const char *const kindNames[kindCount] = {"read", "write", "alloc", "realloc"};

constexpr int shortTransfer = -1; // a mode, not an errno
constexpr long everyCall = -1;

struct Injection {
  Kind kind = readKind;
  long callNumber = 0; // 0: inject nothing; everyCall: every one
  int mode = 0;        // an errno, or shortTransfer
  bool hangup = false;
  bool exhausted = false;
};

// False when `bytes` could not all be written to `fd`; a write that is
// interrupted or takes part of them goes on.
bool writeWhole(int fd, const char *bytes, std::size_t count) {
  while (count != 0) {
    const ssize_t written = ::write(fd, bytes, count);
    if (written < 0 && errno != EINTR) {
      return false;
    }
    if (written > 0) {
      bytes += written;
      count -= static_cast<std::size_t>(written);
    }
  }
  return true;
}

// The next word of `text`, copied into `word`; `text` moves past it.
void nextWord(const char *&text, char (&word)[16]) {
  while (*text == ' ') {
    ++text;
  }
  std::size_t length = 0;
  for (; *text != '\0' && *text != ' '; ++text) {
    if (length + 1 < sizeof word) {
      word[length++] = *text;
    }
  }
  word[length] = '\0';
}

// Parsed by hand, without anything that may allocate: malloc itself asks
// for it, the first time it is called.
Injection parse(const char *request) {
  if (request == nullptr || *request == '\0') {
    return {};
  }
  char kind[16], number[16], mode[16], flag[16];
  nextWord(request, kind);
  nextWord(request, number);
  nextWord(request, mode);
  nextWord(request, flag);
  Injection chosen;
  char *end = nullptr;
  chosen.callNumber = std::strtol(number, &end, 10);
  bool known = end != number && *end == '\0' && chosen.callNumber >= 0;
  if (std::strcmp(number, "every") == 0) {
    chosen.callNumber = everyCall;
    known = true;
  }
  bool knownKind = false;
  for (int k = 0; k < kindCount; ++k) {
    if (std::strcmp(kind, kindNames[k]) == 0) {
      chosen.kind = static_cast<Kind>(k);
      knownKind = true;
    }
  }
  const struct {
    const char *name;
    int mode;
  } modes[] = {{"EIO", EIO},
               {"EINTR", EINTR},
               {"EAGAIN", EAGAIN},
               {"EISDIR", EISDIR},
               {"ENOSPC", ENOSPC},
               {"ENOMEM", ENOMEM},
               {"short", shortTransfer}};
  bool knownMode = false;
  for (const auto &candidate : modes) {
    if (std::strcmp(mode, candidate.name) == 0) {
      chosen.mode = candidate.mode;
      knownMode = true;
    }
  }
  chosen.hangup = std::strcmp(flag, "hangup") == 0;
  chosen.exhausted = std::strcmp(flag, "exhausted") == 0;
  known = known && knownKind && knownMode &&
          (flag[0] == '\0' || (chosen.hangup && chosen.kind == readKind) ||
           (chosen.exhausted && chosen.kind == reallocKind));
  if (!known) {
    // The abort fails the run whether or not the line could be written.
    static const char complaint[] = "fault: cannot read QUORVALE_FAULT\n";
    writeWhole(2, complaint, sizeof complaint - 1);
    std::abort();
  }
  return chosen;
}

// Read once, at the first call of any kind; the program has one thread.
Injection chosenInjection;
bool injectionRead = false;
const Injection &injection() {
  if (!injectionRead) {
    injectionRead = true;
    chosenInjection = parse(std::getenv("QUORVALE_FAULT"));
  }
  return chosenInjection;
}

long calls[kindCount] = {};
bool hungUp = false;
bool memoryExhausted = false;

// Counts a call of `kind`; true when it is the one to fail.
bool chosenCall(Kind kind) {
  ++calls[kind];
  return injection().callNumber != 0 && injection().kind == kind &&
         (calls[kind] == injection().callNumber ||
          injection().callNumber == everyCall);
}

// At a normal exit: how many calls of each kind were made.
struct CountReport {
  CountReport(const CountReport &) = delete;
  CountReport &operator=(const CountReport &) = delete;
  CountReport() = default;
  ~CountReport() {
    const char *path = std::getenv("QUORVALE_FAULT_COUNTS");
    if (path == nullptr) {
      return;
    }
    char text[128];
    const int length = std::snprintf(text, sizeof text,
                                     "read %ld write %ld alloc %ld "
                                     "realloc %ld\n",
                                     calls[readKind], calls[writeKind],
                                     calls[allocKind], calls[reallocKind]);
    // Counts cut short would be taken for the program's own: a file that
    // cannot be written whole is removed, and the sweep finds no counts.
    const int file = open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (file < 0) {
      return;
    }
    const bool written =
        length > 0 && writeWhole(file, text, static_cast<std::size_t>(length));
    const bool closed = close(file) == 0;
    if (!written || !closed) {
      unlink(path);
    }
  }
} countReport;

} // namespace

extern "C" void *malloc(size_t size) {
  if (chosenCall(allocKind) || memoryExhausted) {
    errno = ENOMEM;
    return nullptr;
  }
  return __libc_malloc(size);
}

extern "C" void *calloc(size_t count, size_t size) {
  if (chosenCall(allocKind) || memoryExhausted) {
    errno = ENOMEM;
    return nullptr;
  }
  return __libc_calloc(count, size);
}

extern "C" void *realloc(void *old, size_t size) {
  if (chosenCall(reallocKind) || memoryExhausted) {
    memoryExhausted = injection().exhausted;
    errno = ENOMEM;
    return nullptr;
  }
  return __libc_realloc(old, size);
}

extern "C" ssize_t read(int fd, void *buffer, size_t count) {
  using Read = ssize_t (*)(int, void *, size_t);
  static const auto realRead = reinterpret_cast<Read>(dlsym(RTLD_NEXT, "read"));
  if (fd == 0 && chosenCall(readKind)) {
    if (injection().mode == shortTransfer) {
      return realRead(fd, buffer, count < 1 ? count : 1);
    }
    hungUp = injection().hangup;
    errno = injection().mode;
    return -1;
  }
  return realRead(fd, buffer, count);
}

extern "C" ssize_t write(int fd, const void *buffer, size_t count) {
  using Write = ssize_t (*)(int, const void *, size_t);
  static const auto realWrite =
      reinterpret_cast<Write>(dlsym(RTLD_NEXT, "write"));
  if (fd == 1 && hungUp) {
    errno = injection().mode;
    return -1;
  }
  if (fd == 1 && chosenCall(writeKind)) {
    if (injection().mode == shortTransfer) {
      return realWrite(fd, buffer, count < 1 ? count : 1);
    }
    errno = injection().mode;
    return -1;
  }
  return realWrite(fd, buffer, count);
}
