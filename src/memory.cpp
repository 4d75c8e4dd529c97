// Memory that runs out: the one policy for operator new and for malloc.
#include "memory.h"

#include "output.h"

#include <cstdio>
#include <cstdlib>
#include <new>

namespace {

// _Exit skips what exit runs, the coverage counters' dump among them: a
// build that measures coverage dumps them first.
#ifdef QUORVALE_COVERAGE
extern "C" void __gcov_dump(); // NOLINT(bugprone-reserved-identifier)
#endif
[[noreturn]] void exitAtOnce(int status) {
#ifdef QUORVALE_COVERAGE
  __gcov_dump();
#endif
  std::_Exit(status);
}

// An allocation that fails while a key is read must not leave the key cut
// short and then hashed. Memory runs out while a long key grows at a read,
// or at the hash's copy of it just after the value is read, both with a
// prompt's line open; but also at start-up or while a pair is stored, where
// no line is open and none may be added.
[[noreturn]] void outOfMemory() {
  endPromptLine();
  std::fputs("quorvale: out of memory\n", stderr);
  exitAtOnce(1);
}

} // namespace

void endRunWhenMemoryRunsOut() { std::set_new_handler(outOfMemory); }

void *allocateOrEndRun(std::size_t size) {
  void *bytes = std::malloc(size);
  if (bytes == nullptr) {
    outOfMemory();
  }
  return bytes;
}
