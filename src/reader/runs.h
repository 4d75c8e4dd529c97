// Where a run of one kind of byte ends: the reader passes whitespace before
// an item, a key's bytes, a value's leading zeros and its digits past the
// bound with these, and does not know how they are answered. Long runs are
// passed a block of 256 bytes at a time, with AVX2 where the processor has
// it and the system saves its registers (see runs.cpp).
#pragma once

// Each returns the first byte from `from` on that is not of its kind, or
// `end`. Whitespace is what the C locale calls so: space, tab, newline,
// vertical tab, form feed and carriage return.
const char *blanksEnd(const char *from, const char *end);
const char *keyEnd(const char *from, const char *end);
const char *zerosEnd(const char *from, const char *end);
const char *digitsEnd(const char *from, const char *end);
