// What the program asks of the system it runs on: standard input read and
// standard output written a buffer at a time, what is left of an input
// file, whether input may wait for an answer, and a wider output pipe where
// the system allows one. There is one implementation for POSIX systems and
// one for Windows; nothing else in the program knows which it is built for.
#pragma once

#include <cstddef>
#include <cstdint>

// Reads up to `capacity` bytes of standard input into `buffer`: how many it
// read, 0 at the end of input, or -1 with errno set where the read failed.
// A read that is interrupted, or that would block, is tried again.
std::ptrdiff_t readInput(char *buffer, std::size_t capacity);

// Writes up to `count` bytes, at least one, on standard output: how many it
// wrote, or -1 with errno set where the write failed. A write that is
// interrupted, or that would block, is tried again.
std::ptrdiff_t writeOutput(const char *bytes, std::size_t count);

// The bytes of standard input not read yet, where it is a file of known
// size; 0 where it is not, or where that cannot be told.
std::uintmax_t inputFileRest();

// Whether a read of standard input may wait for someone to answer: false
// where it is a file, which is there to be read to its end at once.
bool inputMayWait();

// Makes a pipe on standard output hold more, where the system allows it; a
// large listing then takes fewer turns of writer and reader.
void widenOutputPipe();
