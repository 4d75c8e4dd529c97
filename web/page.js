// The page: a terminal where the dialogue runs, and the table drawn from
// what the program writes. The program itself runs in worker.js; this
// thread only shows what it writes and sends what the learner types. This
// module wires the page's parts together: the console (screen.js), the
// reader of what the program writes (transcript.js), the table (table.js),
// the typing (typing.js), a run (the worker, from start to end), and the
// dialogue to share, step through and take home.
import { eachLinePiece } from './lines.js';
import { consoleWriter } from './screen.js';
import { tableDrawing } from './table.js';
import { transcriptReader } from './transcript.js';
import { typing } from './typing.js';

// The transcript keeps up to transcriptCap bytes, byte for byte.
const transcriptCap = 64 << 20;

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
const download = document.getElementById('download');
const capNote = document.getElementById('cap');
const stopButton = document.getElementById('stop');

let worker = null;
let run = null; // what one run has seen and typed

// --- what the program writes, and what the learner types -----------------

function newRun() {
  return {
    started: false, // the program has written or read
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

const table = tableDrawing({
  summary: document.getElementById('summary'),
  buckets: document.getElementById('buckets'),
  collision: document.getElementById('collision'),
  working: document.getElementById('working'),
});

// Each run's own console writer and reader, which keep a line's state.
let screen = null;
let reader = null;

// Whether the transcript keeps the chunk itself, which is then not handed
// back to the worker.
function keepInTranscript(bytes) {
  if (run.transcriptBytes >= transcriptCap) {
    run.transcriptCut = true;
    return false;
  }
  const room = transcriptCap - run.transcriptBytes;
  const kept = bytes.length > room ? bytes.slice(0, room) : bytes;
  if (kept.length < bytes.length) {
    run.transcriptCut = true;
  }
  run.transcript.push(kept);
  run.transcriptBytes += kept.length;
  return kept === bytes;
}

// A chunk of standard output: into the transcript, onto the screen and
// through the reader to the table; whether the transcript keeps it.
function takeOutput(bytes) {
  const kept = keepInTranscript(bytes);
  eachLinePiece(bytes, [screen, reader]);
  return kept;
}

const keyboard = typing({
  run: () => run,
  worker: () => worker,
  show: (text) => terminal.write(text),
  stop: () => stop(),
  sent: () => showShare(),
});
const typed = keyboard.typed;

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
  table.clear();
  run = newRun();
  keyboard.reset();
  screen = consoleWriter((text) => terminal.write(text));
  reader = transcriptReader({
    table: table.table,
    hashed: table.hashed,
    stored: table.stored,
    collided: (key, stored) => table.collided(key, stored, run.ended),
    loadFactor: table.loadFactor,
  });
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
      // A chunk not kept goes back, to be filled again: a listing of
      // hundreds of megabytes in new memory took the worker twice as long.
      const taken = message.out.length;
      if (takeOutput(message.out)) {
        worker.postMessage({ taken });
      } else {
        worker.postMessage({ taken, spare: message.out.buffer }, [message.out.buffer]);
      }
    } else if (message.reading) {
      // A line of megabytes goes a piece at a time: the program waits for
      // the next only where the worker has all that was sent.
      run.reading = message.received === run.bytesPosted && keyboard.allSent();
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
