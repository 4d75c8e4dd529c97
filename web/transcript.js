// What the program writes, read back as the dialogue's events: the table's
// size, each key and the bucket it hashed to, each pair stored, the
// collision and the load factor. Pure: it takes standard output a chunk at
// a time, as it arrives, and calls what it is given; the page's test runs it
// under Node.js on every transcript case. It takes a chunk (take, as that
// test feeds it) or, as the page feeds it beside the console, a line's
// piece at a time (piece, lineEnd; see lines.js).

import { eachLinePiece } from './lines.js';

// The head of each line that is parsed: a pair whose key is longer is
// reported as not complete. Parsing is the page's cost a line: at 16 MiB, a
// pasted key of 32 MiB held Firefox up for 97 ms at a time, at 4 MiB 55.
export const parsedLineBytes = 4 << 20;

// Lines are parsed as byte strings, a character a byte: 'x-user-defined'
// keeps 0x00 to 0x7F as they are and makes 0x80 to 0xFF U+F780 to U+F7FF,
// whose low byte is the byte. (The web's 'latin1' is windows-1252, which
// makes 0x80 to 0x9F other characters.) Where it is missing (Node.js), the
// same characters are made one by one.
export const byteString = (() => {
  try {
    const decoder = new TextDecoder('x-user-defined');
    return (bytes) => decoder.decode(bytes);
  } catch (error) {
    return (bytes) => {
      let text = '';
      for (let at = 0; at < bytes.length; at += 8192) {
        const codes = Array.from(bytes.subarray(at, at + 8192), (byte) => (byte < 0x80 ? byte : 0xf700 + byte));
        text += String.fromCharCode(...codes);
      }
      return text;
    };
  }
})();

const valuePrompt = 'Enter an integer value word go with ';

// `on` holds the events' handlers, each optional:
//   table(M)                          the number of buckets, once
//   hashed(bucket, key, keyBytes)     a key (a byte string; null where its
//                                     prompt was not seen) and its bucket
//   stored(bucket, key, value, keyBytes)
//   collided(key, stored)             the key read, and the key that holds
//                                     its bucket
//   loadFactor(text)                  as the program wrote it
// `keyBytes` is the whole key's length: where the key was longer than was
// parsed, the key given is its head.
export function transcriptReader(on) {
  const state = {
    M: 0,
    lineParts: [], // the head of the line being written, a byte string
    lineHeadBytes: 0,
    lineCap: parsedLineBytes,
    lineBytes: 0,
    key: null,
    keyBytes: 0, // the whole key's length, its head's or more
    bucket: -1,
    stored: new Map(), // bucket -> the key that holds it
    // The new entry, looked for as the listing streams by: its start, then
    // the key's bytes and ':' passed over, then the value up to ")". A key
    // holds no blank, so ", B<bucket>(" is found nowhere but at its entry;
    // B0's is the line's start, "\nB0(" with the newline before it kept in
    // `tail`, the end of what was searched.
    entry: null, // { start, tail, skip, value }
  };
  const call = (name, ...values) => {
    if (on[name]) {
      on[name](...values);
    }
  };

  function findNewEntry(piece) {
    const entry = state.entry;
    let from = 0;
    if (entry.skip < 0) {
      const text = entry.tail + byteString(piece);
      const at = text.indexOf(entry.start);
      if (at < 0) {
        entry.tail = text.slice(-entry.start.length);
        return;
      }
      from = at + entry.start.length - entry.tail.length;
      entry.skip = state.keyBytes + 1; // the key and its ':'
    }
    const passed = Math.min(entry.skip, piece.length - from);
    entry.skip -= passed;
    from += passed;
    if (entry.skip > 0) {
      return;
    }
    entry.value += byteString(piece.subarray(from, from + 16));
    const close = entry.value.indexOf(')');
    if (close >= 0) {
      state.entry = null;
      state.stored.set(state.bucket, state.key);
      call('stored', state.bucket, state.key, entry.value.slice(0, close), state.keyBytes);
    }
  }

  // `whole`: whether all of the line was parsed, not only its head.
  function lineEnded(line, whole) {
    let match;
    // The value prompt's line, which the report's newline ends, names the key.
    const asked = line.lastIndexOf(valuePrompt);
    if (asked >= 0 && (line.endsWith(': ') || !whole)) {
      state.key = line.slice(asked + valuePrompt.length, whole ? -2 : undefined);
      state.keyBytes = state.lineBytes - asked - valuePrompt.length - 2;
      return;
    }
    if ((match = /Your hash function will create values from zero to (\d+)$/.exec(line))) {
      state.M = Number(match[1]) + 1;
      call('table', state.M);
    } else if ((match = /^Your key word hashed to (\d+)$/.exec(line))) {
      state.bucket = Number(match[1]);
      call('hashed', state.bucket, state.key, state.keyBytes);
      if (state.key !== null && !state.stored.has(state.bucket)) {
        state.entry = { start: state.bucket === 0 ? '\nB0(' : ', B' + state.bucket + '(', tail: '\n', skip: -1,
                        value: '' };
      }
    } else if (line.startsWith('Abort - ') && state.stored.has(state.bucket)) {
      // The key read and the one that holds its bucket, however long.
      state.entry = null;
      call('collided', state.key, state.stored.get(state.bucket));
    } else if ((match = /^Table load factor = (.*)$/.exec(line))) {
      call('loadFactor', match[1]);
    }
  }

  const reader = {
    piece(piece) {
      if (state.lineBytes === 0) {
        // A listing is not parsed but searched; the rest may name a key.
        state.lineCap = piece[0] === 66 /* B */ ? 16 : parsedLineBytes;
      }
      if (state.lineHeadBytes < state.lineCap) {
        const head = piece.subarray(0, state.lineCap - state.lineHeadBytes);
        state.lineParts.push(byteString(head));
        state.lineHeadBytes += head.length;
      }
      if (state.entry !== null) {
        findNewEntry(piece);
      }
      state.lineBytes += piece.length;
    },
    lineEnd() {
      if (state.entry !== null && state.entry.skip < 0) {
        state.entry.tail = '\n'; // the next line's start
      }
      lineEnded(state.lineParts.join(''), state.lineBytes <= state.lineHeadBytes);
      state.lineParts = [];
      state.lineHeadBytes = 0;
      state.lineBytes = 0;
    },
    take: (bytes) => eachLinePiece(bytes, [reader]),
  };
  return reader;
}
