// Standard output for the whole program: one buffer that put() fills and
// flushOutput() empties onto descriptor 1, and the one-line report of a
// failure that ends a run with status 1 (a read or a write; memory.h ends a
// run whose memory runs out).
#pragma once

#include <cstdint>
#include <string_view>

// Once at start: output goes straight to descriptor 1 through the buffer,
// and a pipe there is widened for large listings.
void startOutput();

// Text larger than the buffer goes out at once, without being copied.
void put(std::string_view text);
void putInt(std::int64_t number);

// Writes out everything put so far. A write that fails ends the run.
void flushOutput();

// Every read follows a prompt, which leaves its line open: a run that stops
// at a read ends that line, so that the shell's next prompt starts on a line
// of its own. Where no line is open, nothing is added; what is buffered is
// written either way.
void endPromptLine();

// Writes what is buffered as far as descriptor 1 still takes it, for a run
// that is about to fail for another reason.
void flushAsFarAsPossible();

// Writes "quorvale: cannot ACTION: REASON" on standard error, REASON being
// errno's `cause`, and exits with status 1.
[[noreturn]] void failRun(const char *action, int cause);
