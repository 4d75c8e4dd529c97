// The reader's block tests with WebAssembly's 16-byte vectors.
#include "runs_simd128.h"

#include "run_blocks.h"

#include <wasm_simd128.h>

namespace {

static_assert(runBlockBytes % 16 == 0, "a block is whole vectors");

v128_t bytesAt(const char *at) { return wasm_v128_load(at); }

// A byte's low four bits pick an entry of `blankRow`, and the byte is blank
// exactly where it equals that entry: all ones in the lanes of blanks. (A
// byte from 0x10 up picks an entry that is not itself.)
v128_t blanksAt(const char *at) {
  const v128_t blankRow = wasm_i8x16_make(' ', 0, 0, 0, 0, 0, 0, 0, 0, '\t',
                                          '\n', '\v', '\f', '\r', 0, 0);
  const v128_t bytes = bytesAt(at);
  return wasm_i8x16_eq(
      wasm_i8x16_swizzle(blankRow,
                         wasm_v128_and(bytes, wasm_i8x16_splat(0x0F))),
      bytes);
}

bool blockOfBlanksSimd128(const char *at) {
  v128_t blank = wasm_i8x16_splat(-1);
  for (std::size_t n = 0; n < runBlockBytes; n += sizeof(v128_t)) {
    blank = wasm_v128_and(blank, blanksAt(at + n));
  }
  return wasm_i8x16_all_true(blank);
}

bool blockOfKeySimd128(const char *at) {
  v128_t blank = wasm_i8x16_splat(0);
  for (std::size_t n = 0; n < runBlockBytes; n += sizeof(v128_t)) {
    blank = wasm_v128_or(blank, blanksAt(at + n));
  }
  return !wasm_v128_any_true(blank);
}

bool blockOfZerosSimd128(const char *at) {
  const v128_t zero = wasm_i8x16_splat('0');
  v128_t other = wasm_i8x16_splat(0);
  for (std::size_t n = 0; n < runBlockBytes; n += sizeof(v128_t)) {
    other = wasm_v128_or(other, wasm_v128_xor(bytesAt(at + n), zero));
  }
  return !wasm_v128_any_true(other);
}

// All digits where the block's lowest byte is '0' or above and its highest
// '9' or below, unsigned.
bool blockOfDigitsSimd128(const char *at) {
  v128_t lowest = wasm_i8x16_splat(-1);
  v128_t highest = wasm_i8x16_splat(0);
  for (std::size_t n = 0; n < runBlockBytes; n += sizeof(v128_t)) {
    lowest = wasm_u8x16_min(lowest, bytesAt(at + n));
    highest = wasm_u8x16_max(highest, bytesAt(at + n));
  }
  const v128_t outside =
      wasm_v128_or(wasm_u8x16_sub_sat(wasm_i8x16_splat('0'), lowest),
                   wasm_u8x16_sub_sat(highest, wasm_i8x16_splat('9')));
  return !wasm_v128_any_true(outside);
}

} // namespace

const char *simd128BlankBlocksEnd(const char *from, const char *end) {
  return blocksEnd<blockOfBlanksSimd128>(from, end);
}

const char *simd128KeyBlocksEnd(const char *from, const char *end) {
  return blocksEnd<blockOfKeySimd128>(from, end);
}

const char *simd128ZeroBlocksEnd(const char *from, const char *end) {
  return blocksEnd<blockOfZerosSimd128>(from, end);
}

const char *simd128DigitBlocksEnd(const char *from, const char *end) {
  return blocksEnd<blockOfDigitsSimd128>(from, end);
}
