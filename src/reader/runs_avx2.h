// Blocks of the reader's runs passed with AVX2, 32 bytes an instruction
// where the baseline looks at 16. The unit is built with -mavx2, and only
// where that applies (x86-64, GCC or clang): nothing in it may run before
// avx2Usable() has said yes. runs.cpp chooses, once.
#pragma once

// Whether the processor has AVX2 and the system saves its registers.
bool avx2Usable();

// Where the first block from `from` on that is not all blanks (holds a
// blank, is not all zeros, not all digits) starts, or where fewer than a
// block's bytes are left before `end`.
const char *avx2BlankBlocksEnd(const char *from, const char *end);
const char *avx2KeyBlocksEnd(const char *from, const char *end);
const char *avx2ZeroBlocksEnd(const char *from, const char *end);
const char *avx2DigitBlocksEnd(const char *from, const char *end);
