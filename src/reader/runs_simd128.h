// Blocks of the reader's runs passed with WebAssembly's 16-byte vectors,
// in their own instructions: the baseline, built for them, tests four bytes
// a step and makes each saturating subtraction three. Built only for
// WebAssembly, where every build has the vectors (-msimd128); runs.cpp then
// takes these instead of the baseline's.
#pragma once

// Where the first block from `from` on that is not all blanks (holds a
// blank, is not all zeros, not all digits) starts, or where fewer than a
// block's bytes are left before `end`.
const char *simd128BlankBlocksEnd(const char *from, const char *end);
const char *simd128KeyBlocksEnd(const char *from, const char *end);
const char *simd128ZeroBlocksEnd(const char *from, const char *end);
const char *simd128DigitBlocksEnd(const char *from, const char *end);
