// Standard output's bytes as the Windows build writes them: each "\n" made
// "\r\n" in text mode, a bounded share of the bytes a write, and every write
// taken in full. The system's write comes in as a writer, so that this is
// plain C++ whose tests run on every platform.
#pragma once

#include <cstddef>

// What a writer did with the bytes it was given: how many it wrote, at most
// all of them, or, where it failed, the errno that names why.
struct WriterAnswer {
  std::size_t written = 0;
  int failure = 0; // 0 where the write succeeded
};
using Writer = WriterAnswer (*)(const char *bytes, std::size_t count);

// The most of the program's bytes that one write takes: in text mode they
// may become twice as many.
constexpr std::size_t takenAtOnce = std::size_t{64} << 10;

// Writes up to takenAtOnce of `count` bytes (at least one) through
// `writer`, each "\n" as "\r\n" where `text`: how many of the bytes were
// taken, or -1 with errno set. A writer that writes nothing and names no
// failure has met a full disk (ENOSPC). A "\r" may go out without its "\n"
// before a failure: the output is still a prefix of what the run would have
// written.
std::ptrdiff_t writeTaken(Writer writer, bool text, const char *bytes,
                          std::size_t count);
