// What the learner types, as a terminal takes it: echoed, edited with
// Backspace, a line handed to the program at Enter, Ctrl-D ending a line so
// far or the input; a paste of several lines typed a line at a time, each
// when the program reads again; and each line sent to the worker as its
// UTF-8 bytes, a megabyte at a time.
import { dimmed, shownLineBytes, visible } from './screen.js';

// A line goes to the worker handed over, not copied, a megabyte of text at
// a time, each in a task of its own, so that a key of megabytes never holds
// the page up for long.
const sendPiece = 1 << 20;
// What is not plain text in what is typed: C0 controls but tab, and DEL.
const controlCharacter = /[\x00-\x08\x0a-\x1f\x7f]/g;

// `page` gives the run (run(): its fields typed, typedShown, pending, ended,
// exited, sent, endSent, reading, bytesPosted), the worker (worker()), and
// what typing asks of the page: show(text) on the console, stop(), sent()
// once something was handed over.
export function typing(page) {
  const encoder = new TextEncoder();
  let toSend = []; // the pieces and the end of input, in the order typed
  let sendScheduled = false;

  function sendNext() {
    sendScheduled = false;
    const run = page.run();
    const worker = page.worker();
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

  // {line}: text to hand over; {end: true}: the end of input.
  function send(message) {
    const run = page.run();
    if (!page.worker() || run.exited) {
      return;
    }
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
    page.sent();
  }

  // What is typed is echoed as a terminal echoes it, in one write per
  // keystroke or paste, and a line past shownLineBytes is echoed cut, as the
  // program's lines are: a key of megabytes pasted costs the page one write.
  // What follows a line's end waits in run.pending until the program reads
  // again, so that the screen shows each answer after its prompt.
  function typed(data) {
    const run = page.run();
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
        echo += dimmed(' ... ' + (run.typedShown - shownLineBytes).toLocaleString('en') + ' characters not shown');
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
        page.show(echo);
        page.stop();
        return;
      }
    }
    page.show(echo);
  }

  return {
    typed,
    // Whether all that was typed is with the worker.
    allSent: () => toSend.length === 0,
    // A new run: what the last run's worker was still to be given is dropped.
    reset() {
      toSend = [];
    },
  };
}
