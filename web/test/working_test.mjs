// The page's pure parts under Node.js's test runner: the hash's working
// against the bucket the program reported in every transcript case, the
// count of buckets that can be chosen against brute force, and the load
// factor against what the program wrote.
// Usage: node --test working_test.mjs (QUORVALE_TRANSCRIPTS names the cases'
// folder; by default the source's own).
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import test from 'node:test';
import { fileURLToPath } from 'node:url';

import {
  collisionKind, countSquaresByFactors, countSquaresModulo, loadFactorText, squaresModulo, working,
} from '../working.js';

const here = path.dirname(fileURLToPath(import.meta.url));
const folder = process.env.QUORVALE_TRANSCRIPTS || path.join(here, '..', '..', 'tests', 'transcripts');
const cases = fs.readdirSync(folder).filter((name) => name.endsWith('.out'))
    .map((name) => [name, fs.readFileSync(path.join(folder, name))]);

// Every key the program hashed in a transcript, with its table and bucket.
function reports(output) {
  const text = output.toString('latin1'); // a character a byte, to find the bytes
  const found = [];
  const size = /values from zero to (\d+)\r?\n/.exec(text);
  if (!size) {
    return found;
  }
  const M = Number(size[1]) + 1;
  const asked = /Enter an integer value word go with ([^]*?): \r?\nYour key word hashed to (\d+)\r?\n/g;
  let match;
  while ((match = asked.exec(text))) {
    found.push({ key: Buffer.from(match[1], 'latin1'), M, bucket: Number(match[2]) });
  }
  return found;
}

test('the working ends in the bucket the program reported, in every transcript case', () => {
  for (const [name, output] of cases) {
    const found = reports(output);
    // Every report was read with its key, none passed over.
    assert.equal(found.length, output.toString('latin1').split('Your key word hashed to ').length - 1, name);
    for (const { key, M, bucket } of found) {
      assert.equal(working(key, M).bucket, bucket, name + ': ' + key.toString('latin1').slice(0, 40));
    }
  }
});

test('a signed sum, the square and the remainder, worked for a few keys', () => {
  assert.deepEqual(working(Buffer.from('cat'), 10), { sum: 312, square: 99225n, bucket: 5, length: 3 });
  // ß is 0xC3 0x9F: -61 and -97.
  assert.equal(working(Buffer.from('ß'), 7).sum, -158);
  assert.equal(working(Buffer.from('ß'), 7).square, 155n ** 2n);
  // A sum whose square passes 2^53: exact.
  const long = Buffer.alloc(30000000, 0x7f);
  assert.equal(working(long, 2147483647).square, (127n * 30000000n + 3n) ** 2n);
  assert.equal(working(long, 2147483647).bucket, Number((127n * 30000000n + 3n) ** 2n % 2147483647n));
});

test('why two keys collide: an anagram, the same sum, or only the same square', () => {
  const kind = (key, stored) => {
    const [one, other] = [Buffer.from(key), Buffer.from(stored)];
    return collisionKind(one, working(one, 10).sum, other, working(other, 10).sum);
  };
  assert.equal(kind('act', 'cat'), 'anagram');
  assert.equal(kind('cat', 'cat'), 'anagram');
  assert.equal(kind('ad', 'bc'), 'same sum');
  assert.equal(kind('apple', 'dog'), 'same square');
});

test('the buckets that can be chosen, counted from the factors, as brute force counts them', () => {
  for (let M = 1; M <= 20000; ++M) {
    const brute = squaresModulo(M).reduce((sum, mark) => sum + mark, 0);
    assert.equal(countSquaresByFactors(M), brute, 'M = ' + M);
  }
  // A squared prime past the brute-force range, and one below it.
  assert.equal(countSquaresModulo(1009 * 1009), 508537);
  assert.equal(countSquaresByFactors(1009 * 1009),
               squaresModulo(1009 * 1009).reduce((sum, mark) => sum + mark, 0));
});

test('the load factor as the program writes it, in every transcript case', () => {
  let factors = 0;
  for (const [name, output] of cases) {
    const text = output.toString('latin1');
    const size = /values from zero to (\d+)\r?\n/.exec(text);
    const written = /Table load factor = (\S+)\r?\n/.exec(text);
    if (size && written) {
      const listings = text.split(/\r?\n/).filter((line) => line.startsWith('B0(')).length;
      assert.equal(loadFactorText(listings / (Number(size[1]) + 1)), written[1], name);
      ++factors;
    }
  }
  assert.ok(factors > 20, 'only ' + factors + ' load factors were found');
  for (const [factor, written] of [[1 / 3, '0.333333'], [2 / 3, '0.666667'], [1 / 20000, '5e-05'],
                                   [1, '1'], [5e-7, '5e-07'], [0.0001, '0.0001'], [0, '0'],
                                   [0.5, '0.5'], [123 / 1000, '0.123']]) {
    assert.equal(loadFactorText(factor), written, String(factor));
  }
});
