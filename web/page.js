// The page: a terminal where the dialogue runs, and the table drawn from
// what the program writes. The program itself runs in worker.js; this
// thread only shows what it writes and sends what the learner types.
// Its parts: what the program writes (the console and the transcript), the
// table, what the learner types, and a run (the worker, from start to end).
import {
  collisionKind, countSquaresModulo, loadFactorText, signedByte, squaresModulo, working,
} from './working.js';

// A line longer than this is shown cut, with how many bytes were not shown;
// the transcript keeps up to transcriptCap bytes, byte for byte.
const shownLineBytes = 4096;
const transcriptCap = 64 << 20;
// Tables up to this many buckets are drawn a box a bucket.
const drawnBuckets = 400;
// The head of each line that is parsed for the table and the working: a
// pair whose key is longer is not drawn, and the working says the key is
// too long to work out. Parsing is the page's cost a line: at 16 MiB, a
// pasted key of 32 MiB held Firefox up for 97 ms at a time, at 4 MiB 55.
const parsedLineBytes = 4 << 20;

// Without the terminal widget there is no console: the page says so, in
// the status line that the page's own start-up text stands in until then.
if (typeof Terminal !== 'function') {
  document.getElementById('status').textContent =
      'Quorvale could not start: xterm.js, its console, did not load.';
  throw new Error('xterm.js did not load');
}

const terminal = new Terminal({
  convertEol: true,
  screenReaderMode: true,
  cols: 80,
  rows: 30,
  scrollback: 5000,
});
terminal.open(document.getElementById('terminal'));

// The console as wide as its box, so that a phone's screen holds it: as many
// columns as fit, from 20 to 80, measured in the terminal's own font.
function fitTerminal() {
  const box = document.getElementById('terminal');
  const probe = document.createElement('span');
  probe.style.cssText = 'position: absolute; visibility: hidden; white-space: pre';
  probe.style.fontFamily = terminal.options.fontFamily;
  probe.style.fontSize = terminal.options.fontSize + 'px';
  probe.textContent = 'W'.repeat(100);
  document.body.appendChild(probe);
  const cell = probe.getBoundingClientRect().width / 100;
  probe.remove();
  const style = getComputedStyle(box);
  // Room for the console's own scroll bar too.
  const width = box.clientWidth - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight) - 20;
  const cols = Math.max(20, Math.min(80, Math.floor(width / cell)));
  if (cols !== terminal.cols) {
    terminal.resize(cols, terminal.rows);
  }
}
fitTerminal();
window.addEventListener('resize', fitTerminal);

const statusLine = document.getElementById('status');
const errors = document.getElementById('errors');
const summary = document.getElementById('summary');
const bucketList = document.getElementById('buckets');
const collisionLine = document.getElementById('collision');
const download = document.getElementById('download');
const capNote = document.getElementById('cap');
const stopButton = document.getElementById('stop');

let worker = null;
let run = null; // what one run has seen and typed

// --- what the program writes ---------------------------------------------

// Lines are parsed as byte strings, a character a byte: 'x-user-defined'
// keeps 0x00 to 0x7F as they are and makes 0x80 to 0xFF U+F780 to U+F7FF,
// whose low byte is the byte. (The web's 'latin1' is windows-1252, which
// makes 0x80 to 0x9F other characters.)
const byteString = new TextDecoder('x-user-defined');
const utf8 = new TextDecoder('utf-8');

function newRun() {
  return {
    started: false, // the program has written or read
    M: 0,
    lineParts: [], // the head of the line being written, a byte string
    heldLead: false, // a 0xC2 that may begin a C1 control, not shown yet
    lineHeadBytes: 0,
    lineCap: parsedLineBytes,
    lineBytes: 0,
    pendingKey: null,
    pendingKeyComplete: true, // false where its line was longer than was parsed
    bucket: -1,
    pairs: new Map(), // bucket -> [key, value], as text
    // A large table's new entry, found in its listing as it streams by.
    entryPattern: null,
    entryTail: '',
    transcript: [],
    transcriptBytes: 0,
    transcriptCut: false,
    ended: false, // input
    exited: false,
    typed: '',
    typedShown: 0,
    pending: '', // what was pasted after a line's end, not typed yet
    endAfterPending: false, // a linked dialogue's input ends after it
    reading: false, // the program waits for input
    bytesPosted: 0, // what the worker was given, as the worker counts it
    sent: '', // what the program was handed, as text
    endSent: false,
  };
}

// What the page writes itself, its own escape sequences included.
function show(text) {
  terminal.write(text);
}

// How cat -v shows a byte that is not printable text: ^A for a control,
// ^? for DEL, M- before a byte from 0x80 up.
function catV(byte) {
  if (byte >= 0x80) {
    return 'M-' + catV(byte - 0x80);
  }
  if (byte === 0x7f) {
    return '^?';
  }
  return byte < 0x20 ? '^' + String.fromCharCode(byte + 0x40) : String.fromCharCode(byte);
}

// A control byte, C0 but newline, tab and carriage return, or DEL.
const isControl = (byte) => (byte < 0x20 && byte !== 9 && byte !== 10 && byte !== 13) ||
                            byte === 0x7f;
// A C1 control, U+0080 to U+009F, is 0xC2 then 0x80 to 0x9F in UTF-8.
const isC1Tail = (byte) => byte >= 0x80 && byte <= 0x9f;

// What the program writes, onto the screen: nothing in it may act on the
// terminal, so a control byte, and a C1 control, which a terminal takes for
// the start of a sequence, is shown as cat -v shows its bytes. A 0xC2 at the
// end of a piece waits for the piece after it.
function showOutput(bytes) {
  if (run.heldLead) {
    const joined = new Uint8Array(bytes.length + 1);
    joined[0] = 0xc2;
    joined.set(bytes, 1);
    bytes = joined;
    run.heldLead = false;
  }
  if (bytes.length > 0 && bytes[bytes.length - 1] === 0xc2) {
    run.heldLead = true;
    bytes = bytes.subarray(0, bytes.length - 1);
  }
  let from = 0;
  for (let at = 0; at < bytes.length; ++at) {
    const c1 = bytes[at] === 0xc2 && at + 1 < bytes.length && isC1Tail(bytes[at + 1]);
    if (c1 || isControl(bytes[at])) {
      terminal.write(bytes.subarray(from, at));
      terminal.write(c1 ? catV(0xc2) + catV(bytes[at + 1]) : catV(bytes[at]));
      at += c1 ? 1 : 0;
      from = at + 1;
    }
  }
  terminal.write(bytes.subarray(from));
}

// The line's end: a lead byte held for a C1 control that never came goes
// out as it is, unless the line was cut after it.
function endOutputLine(cut) {
  if (run.heldLead && !cut) {
    terminal.write(Uint8Array.of(0xc2));
  }
  run.heldLead = false;
}

// Text that the page shows of what was typed or written, with its control
// characters as cat -v shows their UTF-8 bytes.
function visible(text) {
  return text.replace(/[\u0000-\u0008\u000b\u000c\u000e-\u001f\u007f-\u009f]/g, (c) => {
    const code = c.charCodeAt(0);
    return code >= 0x80 ? catV(0xc2) + catV(code) : catV(code);
  });
}

// Takes a chunk of standard output: into the transcript, onto the screen
// (long lines cut), and through the parser, a line at a time.
function takeOutput(bytes) {
  keepInTranscript(bytes);
  let from = 0;
  while (from < bytes.length) {
    let newline = bytes.indexOf(10, from);
    const end = newline < 0 ? bytes.length : newline;
    const piece = bytes.subarray(from, end);
    const room = Math.max(0, shownLineBytes - run.lineBytes);
    if (room > 0) {
      showOutput(piece.subarray(0, room));
    }
    if (run.lineBytes === 0) {
      // A large table's listing is not parsed; the rest may name a key.
      run.lineCap = run.M > drawnBuckets && piece[0] === 66 /* B */ ? 16 : parsedLineBytes;
    }
    if (run.lineHeadBytes < run.lineCap) {
      const head = piece.subarray(0, run.lineCap - run.lineHeadBytes);
      run.lineParts.push(byteString.decode(head));
      run.lineHeadBytes += head.length;
    }
    findNewEntry(piece);
    run.lineBytes += piece.length;
    if (newline < 0) {
      break;
    }
    endOutputLine(run.lineBytes > shownLineBytes);
    if (run.lineBytes > shownLineBytes) {
      show('\x1b[2m ... ' + (run.lineBytes - shownLineBytes).toLocaleString('en') +
           ' bytes not shown\x1b[0m');
    }
    show('\n');
    lineEnded(run.lineParts.join(''), run.lineBytes <= run.lineHeadBytes);
    run.lineParts = [];
    run.lineHeadBytes = 0;
    run.lineBytes = 0;
    from = newline + 1;
  }
}

function keepInTranscript(bytes) {
  if (run.transcriptBytes >= transcriptCap) {
    run.transcriptCut = true;
    return;
  }
  const room = transcriptCap - run.transcriptBytes;
  const kept = bytes.length > room ? bytes.slice(0, room) : bytes;
  if (kept.length < bytes.length) {
    run.transcriptCut = true;
  }
  run.transcript.push(kept);
  run.transcriptBytes += kept.length;
}

// In a table too large to draw, the listing is not parsed: only the new
// entry, "B<bucket>(<key>:", is looked for as the line streams by, for its
// value.
function findNewEntry(piece) {
  if (run.entryPattern === null) {
    return;
  }
  const text = run.entryTail + byteString.decode(piece);
  const at = text.indexOf(run.entryPattern);
  if (at >= 0) {
    const rest = text.slice(at + run.entryPattern.length);
    const close = rest.indexOf('), ');
    if (close >= 0) {
      storeShown(run.bucket, run.pendingKey, rest.slice(0, close), run.pendingKeyComplete);
      run.entryPattern = null;
      return;
    }
    run.entryTail = text.slice(at);
    return;
  }
  run.entryTail = text.slice(-(run.entryPattern.length + 16));
}

// `whole`: whether all of the line was parsed, not only its head.
function lineEnded(line, whole) {
  let match;
  // The value prompt's line, which the report's newline ends, names the key.
  const asked = line.lastIndexOf('Enter an integer value word go with ');
  if (asked >= 0 && (line.endsWith(': ') || !whole)) {
    run.pendingKey = line.slice(asked + 'Enter an integer value word go with '.length, whole ? -2 : undefined);
    run.pendingKeyComplete = whole;
    return;
  }
  if ((match = /Your hash function will create values from zero to (\d+)$/.exec(line))) {
    startTable(Number(match[1]) + 1);
  } else if ((match = /^Your key word hashed to (\d+)$/.exec(line))) {
    run.bucket = Number(match[1]);
    if (run.pendingKey !== null) {
      showWorking();
    }
    // A drawn table's listing is parsed whole; a larger one's only searched
    // for the new entry.
    if (run.pendingKey !== null && run.M > drawnBuckets) {
      run.entryPattern = 'B' + run.bucket + '(' + run.pendingKey + ':';
      run.entryTail = '';
    }
  } else if (line.startsWith('B0(') && run.M > 0 && run.M <= drawnBuckets) {
    const entry = /B(\d+)\((?:(\S*?):(-?\d+))?\), /g;
    while ((match = entry.exec(line))) {
      if (match[2] !== undefined && !run.pairs.has(Number(match[1]))) {
        storeShown(Number(match[1]), match[2], match[3]);
      }
    }
  } else if ((match = /^Abort - (.*) collides with (.*)$/s.exec(line))) {
    showCollision(match[1], match[2]);
  } else if ((match = /^Table load factor = (.*)$/.exec(line))) {
    run.loadFactor = match[1];
    drawSummary();
  }
}

// --- the table -------------------------------------------------------------

// A key's bytes (a byte string) as a UTF-8 terminal shows them: invalid
// sequences as U+FFFD, controls as cat -v marks them, and a key longer than
// shownKeyCharacters cut, with how many characters were not shown.
const shownKeyCharacters = 64;
function text(bytes) {
  // A character is at most 4 bytes and its cat -v mark at most 7
  // characters: the head decoded is enough to show.
  const head = bytes.length > 4 * shownKeyCharacters ? bytes.slice(0, 4 * shownKeyCharacters) : bytes;
  const characters = Array.from(visible(utf8.decode(bytesOf(head))));
  if (head.length === bytes.length && characters.length <= shownKeyCharacters) {
    return characters.join('');
  }
  return characters.slice(0, shownKeyCharacters).join('') + ' ... (' +
         bytes.length.toLocaleString('en') + ' bytes in all)';
}

// A bucket's name, which says in words what its colours show.
function bucketName(bucket) {
  const pair = run.pairs.get(bucket);
  return pair ? 'bucket ' + bucket + ': ' + text(pair[0]) + ', ' + pair[1] +
                (bucket === run.justStored ? ', just stored' : '')
              : 'bucket ' + bucket + ': free';
}

function startTable(M) {
  run.M = M;
  bucketList.textContent = '';
  collisionLine.textContent = '';
  // A list of boxes, or, past drawnBuckets, a list of the stored pairs.
  if (M <= drawnBuckets) {
    bucketList.setAttribute('role', 'list');
    const reachable = squaresModulo(M);
    for (let bucket = 0; bucket < M; ++bucket) {
      const box = document.createElement('div');
      box.className = 'bucket' + (reachable[bucket] ? ' reachable' : '');
      box.setAttribute('role', 'listitem');
      box.dataset.bucket = String(bucket);
      box.setAttribute('aria-label', bucketName(bucket));
      box.innerHTML = '<span class="number"></span><span class="pair"></span><span class="mark"></span>';
      box.querySelector('.number').textContent = 'B' + bucket +
          (reachable[bucket] ? ' (can be chosen)' : '');
      bucketList.appendChild(box);
    }
  } else {
    bucketList.removeAttribute('role');
    const list = document.createElement('ul');
    list.id = 'pairs';
    bucketList.appendChild(list);
  }
  run.reachable = countSquaresModulo(M);
  drawSummary();
}

// The pair just stored is marked in words as well as in colour, in its
// box or its item, until the next is.
function storeShown(bucket, key, value, complete = true) {
  run.pairs.set(bucket, [key, value, complete]);
  const previous = bucketList.querySelector('.just-stored');
  run.justStored = bucket;
  if (previous) {
    previous.classList.remove('just-stored');
    previous.setAttribute('aria-label', bucketName(Number(previous.dataset.bucket)));
    const mark = previous.querySelector('.mark');
    if (mark) {
      mark.textContent = '';
    }
  }
  if (run.M <= drawnBuckets) {
    const box = bucketList.children[bucket];
    box.classList.add('stored', 'just-stored');
    box.querySelector('.pair').textContent = text(key) + ': ' + value;
    box.querySelector('.mark').textContent = 'just stored';
    box.setAttribute('aria-label', bucketName(bucket));
  } else {
    const item = document.createElement('li');
    item.className = 'just-stored';
    item.dataset.bucket = String(bucket);
    item.setAttribute('aria-label', bucketName(bucket));
    item.innerHTML = '<span class="pair"></span> <span class="mark">just stored</span>';
    item.querySelector('.pair').textContent = 'B' + bucket + ': ' + text(key) + ', ' + value;
    document.getElementById('pairs').appendChild(item);
  }
  drawSummary();
}

function drawSummary() {
  const stored = run.pairs.size;
  const factor = run.loadFactor !== undefined ? run.loadFactor
                                              : loadFactorText(stored / run.M);
  summary.textContent = run.M.toLocaleString('en') + (run.M === 1 ? ' bucket, ' : ' buckets, ') +
      stored.toLocaleString('en') + (stored === 1 ? ' pair' : ' pairs') +
      ' stored, load factor ' + factor + '; ' +
      run.reachable.toLocaleString('en') + ' of the buckets can be chosen by the hash.';
}

function showCollision(key, stored) {
  run.entryPattern = null;
  showCollisionWorking(key, stored);
  collisionLine.textContent = text(key) + ' hashed to bucket ' + run.bucket +
      ', which ' + text(stored) + ' holds: the run ends.';
  const box = bucketList.querySelector('[data-bucket="' + run.bucket + '"]');
  if (box) {
    box.classList.add('collision');
    box.setAttribute('aria-label', bucketName(run.bucket) +
        ', where ' + text(key) + ' collides');
    const mark = box.querySelector('.mark');
    if (mark) {
      mark.textContent = (mark.textContent ? mark.textContent + ', ' : '') + text(key) + ' collides';
    }
  }
}

// --- why a key lands where it does ----------------------------------------

const workingBox = document.getElementById('working');
// A key's first bytes are shown one by one; the rest are counted.
const shownBytes = 12;

function bytesOf(byteText) {
  const bytes = new Uint8Array(byteText.length);
  for (let at = 0; at < byteText.length; ++at) {
    bytes[at] = byteText.charCodeAt(at) & 0xff;
  }
  return bytes;
}
const number = (value) => value.toLocaleString('en');

function paragraph(parent, content) {
  const line = document.createElement('p');
  line.textContent = content;
  parent.appendChild(line);
}

// A key's bytes and its working, once, for everything that shows it; no
// working where the key is longer than was parsed.
function keyWorked(byteText, complete) {
  const bytes = complete ? bytesOf(byteText) : null;
  return { byteText, bytes, worked: bytes ? working(bytes, run.M) : null };
}

// How one key became its bucket, as a few lines: its bytes, their sum, the
// square and the remainder, and a plain word where the program's bucket is
// another (which no transcript case shows).
function workingOf(key, reported) {
  const block = document.createElement('div');
  block.className = 'working-key';
  if (!key.worked) {
    paragraph(block, 'This key is too long for the page to work out; the program put it in bucket ' +
                     reported + '.');
    return block;
  }
  const { bytes, worked } = key;
  const values = Array.from(bytes.subarray(0, shownBytes), signedByte).join(' + ');
  const more = bytes.length > shownBytes ? ' + ... (' + number(bytes.length) + ' bytes in all)' : '';
  paragraph(block, text(key.byteText) + ': its bytes as signed values, ' + values + more + ' = ' +
                   number(worked.sum));
  paragraph(block, '(' + number(worked.sum) + ' + 3)² = ' + number(worked.square));
  paragraph(block, number(worked.square) + ' modulo ' + number(run.M) + ' = ' +
                   number(worked.bucket) + ': bucket ' + worked.bucket + '.');
  if (worked.bucket !== reported) {
    paragraph(block, 'The page works this out as bucket ' + worked.bucket +
                     ', but the program reported bucket ' + reported + '.');
  }
  return block;
}

// The key just read.
function showWorking() {
  workingBox.textContent = '';
  workingBox.appendChild(workingOf(keyWorked(run.pendingKey, run.pendingKeyComplete), run.bucket));
}

// Both keys' working side by side, and why they meet: an anagram, the same
// sum, or only the same square; or input that ended, where the last key is
// read again.
function showCollisionWorking(key, stored) {
  const pair = run.pairs.get(run.bucket);
  const newKey = keyWorked(key, run.pendingKeyComplete);
  const storedKey = keyWorked(stored, pair ? pair[2] : true);
  workingBox.textContent = '';
  const side = document.createElement('div');
  side.className = 'working-pair';
  side.appendChild(workingOf(newKey, run.bucket));
  side.appendChild(workingOf(storedKey, run.bucket));
  workingBox.appendChild(side);
  let why;
  if (run.ended && key === stored) {
    why = 'Input ended, so no new key was read: the program took the last key, ' + text(key) +
          ', again, and its bucket is taken by that key itself.';
  } else if (!newKey.worked || !storedKey.worked) {
    why = 'Both keys hashed to bucket ' + run.bucket + '.';
  } else {
    const kind = collisionKind(newKey.bytes, newKey.worked.sum, storedKey.bytes, storedKey.worked.sum);
    if (kind === 'anagram') {
      why = key === stored ? 'The same key again: the same bytes, the same bucket.'
                           : text(key) + ' and ' + text(stored) + ' are anagrams: the same bytes in ' +
                             'another order have the same sum, and so the same bucket.';
    } else if (kind === 'same sum') {
      why = text(key) + ' and ' + text(stored) + ' are other bytes with the same sum, ' +
            number(newKey.worked.sum) + ', and so the same square.';
    } else {
      why = text(key) + ' and ' + text(stored) + ' have other sums, but their squares leave ' +
            'the same remainder modulo ' + number(run.M) + ': bucket ' + run.bucket + '.';
    }
  }
  paragraph(workingBox, why);
}

// --- what the learner types ------------------------------------------------

// A line goes to the worker as its UTF-8 bytes, handed over, not copied,
// a megabyte of text at a time, each in a task of its own, so that a key of
// megabytes never holds the page up for long. The pieces and the end of
// input go in the order they were typed.
const encoder = new TextEncoder();
const sendPiece = 1 << 20;
let toSend = [];
function send(message) {
  if (worker && !run.exited) {
    if (message.line !== undefined) {
      run.sent += message.line;
      run.reading = false;
      for (let at = 0; at < message.line.length;) {
        let end = Math.min(message.line.length, at + sendPiece);
        const last = message.line.charCodeAt(end - 1);
        if (end < message.line.length && last >= 0xd800 && last <= 0xdbff) {
          --end; // a surrogate pair stays whole
        }
        toSend.push(message.line.slice(at, end));
        at = end;
      }
    } else {
      run.endSent = run.endSent || message.end === true;
      toSend.push(message);
    }
    if (!sendScheduled) {
      sendNext();
    }
    showShare();
  }
}

let sendScheduled = false;
function sendNext() {
  sendScheduled = false;
  if (!worker || run.exited || toSend.length === 0) {
    toSend = [];
    return;
  }
  const next = toSend.shift();
  if (typeof next === 'string') {
    const bytes = encoder.encode(next);
    run.bytesPosted += bytes.length;
    worker.postMessage({ bytes }, [bytes.buffer]);
  } else {
    worker.postMessage(next);
  }
  if (toSend.length > 0) {
    sendScheduled = true;
    setTimeout(sendNext, 0);
  }
}

// What is typed is echoed as a terminal echoes it, in one write per
// keystroke or paste, and a line past shownLineBytes is echoed cut, as the
// program's lines are: a key of megabytes pasted costs the page one write.
// A paste of several lines is typed a line at a time: what follows a line's
// end waits until the program reads again, so that the screen shows each
// answer after its prompt, as if typed.
// What is not plain text in what is typed: C0 controls but tab, and DEL.
const controlCharacter = /[\x00-\x08\x0a-\x1f\x7f]/g;

function typed(data) {
  if (!run || run.ended || run.exited) {
    return;
  }
  if (run.pending !== '') {
    run.pending += data;
    return;
  }
  let echo = '';
  const endLine = () => {
    if (run.typedShown > shownLineBytes) {
      echo += '\x1b[2m ... ' + (run.typedShown - shownLineBytes).toLocaleString('en') +
              ' characters not shown\x1b[0m';
    }
    run.typed = '';
    run.typedShown = 0;
  };
  for (let at = 0; at < data.length; ++at) {
    const c = data[at];
    if ((c >= ' ' && c !== '\x7f') || c === '\t') {
      // A run of plain text, taken at once: a key of megabytes pasted is
      // one slice, not a step a character.
      controlCharacter.lastIndex = at;
      const found = controlCharacter.exec(data);
      const end = found ? found.index : data.length;
      const plain = data.slice(at, end);
      run.typed += plain;
      if (run.typedShown < shownLineBytes) {
        echo += visible(plain.slice(0, shownLineBytes - run.typedShown));
      }
      run.typedShown += plain.length;
      at = end - 1;
    } else if (c === '\x1b') {
      // An arrow or another key that sends a sequence: not part of a key.
      const sequence = /^\x1b(\[[0-9;]*[A-Za-z~]|O[A-Za-z]|.)?/.exec(data.slice(at));
      at += sequence[0].length - 1;
    } else if (c === '\r' || c === '\n') {
      if (c === '\n' && at > 0 && data[at - 1] === '\r') {
        continue; // a pasted "\r\n" is one line's end
      }
      send({ line: run.typed + '\n' });
      endLine();
      echo += '\n';
      run.pending = data.slice(at + 1);
      break;
    } else if (c === '\x7f' || c === '\b') {
      if (run.typed.length > 0) {
        const chars = Array.from(run.typed);
        chars.pop();
        run.typed = chars.join('');
        run.typedShown = Math.max(0, run.typedShown - 1);
        echo += '\b \b';
      }
    } else if (c === '\x04') {
      if (run.typed.length > 0) {
        send({ line: run.typed }); // as a terminal hands over a line so far
        endLine();
      } else {
        run.ended = true;
        send({ end: true });
        break;
      }
    } else if (c === '\x03') {
      show(echo);
      stop();
      return;
    }
  }
  show(echo);
}

terminal.onData(typed);

// Tab leaves the console for the page's controls, as it leaves any other
// field, instead of typing a tab, which the program takes as a space.
terminal.attachCustomKeyEventHandler((event) => event.key !== 'Tab');

// Text that arrives without a key press (an emoji picker's, an on-screen
// keyboard's, the browser's insertText) the terminal drops in its
// screen-reader mode: it is taken here, as the terminal itself takes it
// outside that mode, where no key went down before it.
let keyDown = false;
terminal.textarea.addEventListener('keydown', () => { keyDown = true; }, true);
terminal.textarea.addEventListener('keyup', () => { keyDown = false; }, true);
terminal.textarea.addEventListener('input', (event) => {
  if (event.inputType === 'insertText' && event.data && !event.isComposing && !keyDown) {
    typed(event.data);
    terminal.textarea.value = '';
  }
});

// --- a dialogue to share, step through and take home ---------------------

const shareLink = document.getElementById('share');
const saveInput = document.getElementById('save-input');
const stepButton = document.getElementById('step');
const nextButton = document.getElementById('next');

// What was pasted or linked and not typed yet, its next line as if typed; a
// last line without its end is handed over as it stands, as Ctrl-D would.
function feedPending() {
  const pasted = run.pending;
  run.pending = '';
  typed(/[\r\n]/.test(pasted) || run.endAfterPending === false ? pasted : pasted + '\x04');
}

// The link holds every byte the program was handed, percent-encoded, and
// whether its input ended; opened, it hands the same over, a line at each
// read ("&step": a line at each Next). Past sharedBytes, a link that
// browsers would refuse, the page offers the saved input instead.
const sharedBytes = 64 << 10;
function showShare() {
  if (run.sent.length > sharedBytes) {
    shareLink.removeAttribute('href');
    shareLink.textContent = 'Too much was typed for a link: save what was typed instead';
    return;
  }
  shareLink.textContent = 'A link to this dialogue';
  shareLink.href = location.href.split('#')[0] + '#input=' + encodeURIComponent(run.sent) +
                   (run.endSent ? '&end' : '') + (stepButton.checked ? '&step' : '');
}

function linkedDialogue() {
  const match = /^#input=([^&]*)((?:&[a-z]+)*)$/.exec(location.hash);
  if (!match) {
    return null;
  }
  try {
    return { input: decodeURIComponent(match[1]), end: /&end\b/.test(match[2]), step: /&step\b/.test(match[2]) };
  } catch (error) {
    return null; // not a link this page made
  }
}

nextButton.addEventListener('click', () => {
  if (run && run.reading && run.pending !== '') {
    feedPending();
    nextButton.disabled = true;
  }
  terminal.focus();
});
stepButton.addEventListener('change', () => {
  if (run) {
    showShare();
  }
});
saveInput.addEventListener('click', () => {
  saveInput.href = URL.createObjectURL(new Blob([run ? run.sent : ''], { type: 'text/plain' }));
});

// --- a run -----------------------------------------------------------------

// The worker's script: worker.js beside the page, or, in the page made one
// file (single-file.js), the worker inline, started as a blob, which a page
// opened from disk may start where it may not start a file.
let inlineWorker = null;
function workerAddress() {
  const source = document.getElementById('quorvale-worker');
  if (!source) {
    return 'worker.js';
  }
  if (!inlineWorker) {
    inlineWorker = URL.createObjectURL(new Blob([source.textContent], { type: 'text/javascript' }));
  }
  return inlineWorker;
}

function start() {
  if (worker) {
    worker.terminate();
  }
  terminal.reset();
  errors.textContent = '';
  statusLine.textContent = '';
  capNote.textContent = '';
  summary.textContent = '';
  bucketList.textContent = '';
  collisionLine.textContent = '';
  workingBox.textContent = '';
  run = newRun();
  toSend = []; // what the last run's worker was still to be given
  stopButton.disabled = false;
  nextButton.disabled = true;
  showShare();
  if (typeof WebAssembly !== 'object') {
    statusLine.textContent = 'This browser cannot run WebAssembly, which Quorvale needs.';
    return;
  }
  worker = new Worker(workerAddress());
  worker.onmessage = (event) => {
    const message = event.data;
    run.started = run.started || message.out !== undefined || message.reading !== undefined;
    if (message.out) {
      takeOutput(message.out);
      worker.postMessage({ taken: message.out.length });
    } else if (message.reading) {
      // A line of megabytes goes a piece at a time: the program waits for
      // the next only where the worker has all that was sent.
      run.reading = message.received === run.bytesPosted && toSend.length === 0;
      if (!run.reading) {
        return;
      }
      if (run.pending !== '' && !stepButton.checked) {
        feedPending();
      } else if (run.pending === '' && run.endAfterPending) {
        run.endAfterPending = false;
        typed('\x04');
      }
      nextButton.disabled = run.pending === '' || !run.reading;
    } else if (message.err !== undefined) {
      errors.textContent += message.err;
    } else if (message.exit !== undefined) {
      finish('The run ended with exit status ' + message.exit + '.');
    } else if (message.failed !== undefined) {
      finish((run.started ? 'Quorvale stopped: ' : 'Quorvale could not run: ') + message.failed);
    } else if (message.closed) {
      finish('Quorvale stopped: its worker ended before the run did.');
    }
  };
  // An error that nothing in the worker caught: before the program ran, a
  // worker.js that could not be loaded; after, a failure of the run.
  worker.onerror = (event) => {
    event.preventDefault();
    finish(run.started ? 'Quorvale stopped: ' + (event.message || 'its worker failed') + '.'
                       : 'Quorvale could not be loaded: ' + (event.message || 'worker.js is missing') + '.');
  };
  terminal.focus();
}

// The run's end, said once: the first of its causes to arrive.
function finish(text) {
  if (run.exited) {
    return;
  }
  run.exited = true;
  stopButton.disabled = true;
  statusLine.textContent = text;
  if (run.transcriptCut) {
    capNote.textContent = 'The transcript to download holds the first ' +
        transcriptCap.toLocaleString('en') + ' bytes that were written, and is cut there.';
  }
  if (worker) {
    worker.terminate();
    worker = null;
  }
}

function stop() {
  if (run && !run.exited) {
    finish('Stopped.');
  }
}

download.addEventListener('click', () => {
  const blob = new Blob(run ? run.transcript : [], { type: 'application/octet-stream' });
  download.href = URL.createObjectURL(blob);
  download.download = run && run.transcriptCut
      ? 'quorvale-transcript-first-' + transcriptCap + '-bytes.txt'
      : 'quorvale-transcript.txt';
});
stopButton.addEventListener('click', stop);
document.getElementById('again').addEventListener('click', start);

// A linked dialogue runs as it was typed.
const linked = linkedDialogue();
if (linked) {
  stepButton.checked = linked.step;
}
start();
if (linked) {
  run.pending = linked.input;
  run.endAfterPending = linked.end;
}

// The page's test, and a learner's browser console, read these.
window.terminal = terminal;
Object.defineProperty(window, 'run', { get: () => run });
