// A plain model of the whole dialogue, for the page's parts under Node.js:
// it reads its input as C++'s >> reads a word and an int (blanks skipped, a
// failed read failing every read after it, a number out of range clamped),
// and writes what the program writes, with the dialogue's events beside it.
// Its output is checked against every transcript case, so that the events
// it gives can be trusted in turn.
import { byteString } from '../transcript.js';
import { loadFactorText, working } from '../working.js';

// C's isspace in the "C" locale.
const isBlank = (byte) => byte === 32 || (byte >= 9 && byte <= 13);

class InputStream {
  constructor(bytes) {
    this.bytes = bytes;
    this.at = 0;
    this.failed = false;
  }

  // The sentry: blanks skipped; at the end, the stream fails.
  skipBlanks() {
    while (this.at < this.bytes.length && isBlank(this.bytes[this.at])) {
      ++this.at;
    }
    if (this.at === this.bytes.length) {
      this.failed = true;
    }
    return !this.failed;
  }

  // A word, or null where the read fails (the variable keeps its value).
  word() {
    if (this.failed || !this.skipBlanks()) {
      return null;
    }
    const from = this.at;
    while (this.at < this.bytes.length && !isBlank(this.bytes[this.at])) {
      ++this.at;
    }
    return this.bytes.subarray(from, this.at);
  }

  // An int: `kept` where the read fails before a character is taken, 0
  // where no digit follows, the nearest limit where it is out of range.
  int(kept) {
    if (this.failed || !this.skipBlanks()) {
      return kept;
    }
    let negative = false;
    if (this.bytes[this.at] === 43 || this.bytes[this.at] === 45) {
      negative = this.bytes[this.at] === 45;
      ++this.at;
    }
    let digits = 0;
    let value = 0n;
    while (this.at < this.bytes.length && this.bytes[this.at] >= 48 && this.bytes[this.at] <= 57) {
      value = value * 10n + BigInt(this.bytes[this.at] - 48);
      ++this.at;
      ++digits;
    }
    if (digits === 0) {
      this.failed = true;
      return 0;
    }
    value = negative ? -value : value;
    if (value > 2147483647n || value < -2147483648n) {
      this.failed = true;
      return value > 0n ? 2147483647 : -2147483648;
    }
    return Number(value);
  }
}

const bucketsPrompt = 'Quorvale\nEnter an INTEGER SIZE for your hash table (# of buckets, ex:10): ';

// The dialogue on `input` (bytes): { output (bytes), status, events }, each
// event [name, ...values] as the page's reader of the transcript gives it.
export function modelDialogue(input) {
  const stream = new InputStream(input);
  const out = [];
  const write = (text) => out.push(typeof text === 'string' ? Buffer.from(text, 'latin1') : text);
  const events = [];
  const ended = (status) => ({ output: Buffer.concat(out), status, events });
  write(bucketsPrompt);
  const M = stream.int(0);
  if (stream.failed || M < 1) {
    write('\n');
    return ended(1);
  }
  write('Your hash function will create values from zero to ' + (M - 1) + '\n');
  events.push(['table', M]);
  const stored = new Map(); // bucket -> [key bytes, value]
  let word = Buffer.alloc(0);
  let value = 0;
  for (;;) {
    write('Enter a string key word to insert: ');
    word = stream.word() || word;
    if (word.length === 0) {
      write('\n');
      return ended(0);
    }
    write('Enter an integer value word go with ');
    write(word);
    write(': ');
    value = stream.int(value);
    const { bucket } = working(word, M);
    write('\nYour key word hashed to ' + bucket + '\n');
    events.push(['hashed', bucket, byteString(word), word.length]);
    const taken = stored.get(bucket);
    if (taken) {
      write('\nAbort - ');
      write(word);
      write(' collides with ');
      write(taken[0]);
      write('\nTable load factor = ' + loadFactorText(stored.size / M) + '\n');
      events.push(['collided', byteString(word), byteString(taken[0])]);
      events.push(['loadFactor', loadFactorText(stored.size / M)]);
      return ended(0);
    }
    stored.set(bucket, [word, value]);
    events.push(['stored', bucket, byteString(word), String(value), word.length]);
    const listing = [];
    for (let each = 0; each < M; ++each) {
      const pair = stored.get(each);
      listing.push(Buffer.from('B' + each + '(', 'latin1'));
      if (pair) {
        listing.push(pair[0], Buffer.from(':' + pair[1], 'latin1'));
      }
      listing.push(Buffer.from('), ', 'latin1'));
    }
    write(Buffer.concat(listing));
    write('\n');
  }
}
