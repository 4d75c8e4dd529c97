// The reader: standard input, read the way the dialogue reads it, as
// whitespace-separated key words and decimal integers, whitespace being what
// the C locale calls so (space, tab, newline, vertical tab, form feed,
// carriage return), with a reader of the program's own, so that the same
// bytes give the same dialogue whatever C++ library the program is built
// with.
//
// A read fails where it finds no item before the end of input, where a
// number has no digits (it then gives 0) and where a number is out of range
// (it then gives the nearer bound). Once a read has failed, or the end of
// input has been reached, every later read fails at once and leaves its
// target as it was. A read that the system cannot do ends the run with
// status 1 and one line on standard error.
#pragma once

#include <cstdint>
#include <string>

// False when the read failed; `word` is then unchanged.
bool readWord(std::string &word);

// False when the read failed; see above for what `number` then holds.
bool readNumber(std::int32_t &number);
