// The hash worked out as the page shows it, for a key's bytes and a table of
// M buckets, and what the buckets and the load factor are: pure functions,
// which the page's test runs under Node.js against every transcript.

// The program's sum takes each byte as a signed 8-bit value.
export const signedByte = (byte) => (byte > 127 ? byte - 256 : byte);

// How a key's bytes become its bucket: their signed values, their sum, the
// sum + 3 squared, and that square modulo M. The program reduces the sum
// before it squares it, which gives the same remainder exactly; nothing
// wraps. BigInt, since the square of a long key's sum passes 2^53.
export function working(bytes, M) {
  let sum = 0;
  for (const byte of bytes) {
    sum += signedByte(byte);
  }
  const root = BigInt(sum) + 3n;
  const square = root * root;
  const big = BigInt(M);
  return { sum, square, bucket: Number(square % big), length: bytes.length };
}

// Why two keys share a bucket, given their bytes and their sums (working's):
// the same bytes in some order (an anagram, or the key itself), other bytes
// with the same sum, or only the same square modulo M.
export function collisionKind(newBytes, newSum, storedBytes, storedSum) {
  // Each byte value counted: a key of megabytes costs one pass.
  const counts = (bytes) => {
    const counted = new Float64Array(256);
    for (const byte of bytes) {
      ++counted[byte];
    }
    return counted;
  };
  if (newBytes.length === storedBytes.length) {
    const one = counts(newBytes);
    const other = counts(storedBytes);
    if (one.every((count, byte) => count === other[byte])) {
      return 'anagram';
    }
  }
  return newSum === storedSum ? 'same sum' : 'same square';
}

// Which buckets (sum + 3) squared modulo M can be: every square modulo M,
// marked one by one. Below 2^26 buckets a root's square is below 2^53,
// exact in a Number.
export function squaresModulo(M) {
  const marks = new Uint8Array(M);
  for (let root = 0; root < M; ++root) {
    marks[(root * root) % M] = 1;
  }
  return marks;
}

// How many buckets can be chosen: by the marks where M is small, and
// otherwise from M's prime factors.
export function countSquaresModulo(M) {
  return M <= 1000000 ? squaresModulo(M).reduce((sum, mark) => sum + mark, 0)
                      : countSquaresByFactors(M);
}

// The count is multiplicative: the product of the counts modulo each prime
// power of M.
export function countSquaresByFactors(M) {
  let count = 1;
  let rest = M;
  for (let p = 2; p * p <= rest; ++p) {
    let power = 0;
    while (rest % p === 0) {
      rest /= p;
      ++power;
    }
    if (power > 0) {
      count *= squaresModuloPrimePower(p, power);
    }
  }
  if (rest > 1) {
    count *= squaresModuloPrimePower(rest, 1);
  }
  return count;
}

// The squares modulo p^n, 0 among them.
export function squaresModuloPrimePower(p, n) {
  const big = Math.pow(p, n + 1);
  if (p === 2) {
    return Math.floor((Math.pow(2, n) + (n % 2 === 0 ? 10 : 11)) / 6);
  }
  return n % 2 === 0 ? (big + p + 2) / (2 * (p + 1))
                     : (big + 2 * p + 1) / (2 * (p + 1));
}

// The load factor as the program writes it, with C's %g: six significant
// digits, trailing zeros dropped, the exponent form (5e-05) below 1e-4.
export function loadFactorText(factor) {
  if (factor === 0) {
    return '0';
  }
  const [mantissa, exponentText] = factor.toExponential(5).split('e');
  const exponent = Number(exponentText);
  if (exponent < -4 || exponent >= 6) {
    return mantissa.replace(/\.?0+$/, '') + 'e' + (exponent < 0 ? '-' : '+') +
           String(Math.abs(exponent)).padStart(2, '0');
  }
  return factor.toFixed(5 - exponent).replace(/(\.\d*?)0+$/, '$1').replace(/\.$/, '');
}
