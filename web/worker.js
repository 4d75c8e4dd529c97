// Runs one Quorvale dialogue in a thread of its own, so that the page
// answers the keyboard while the program works. The page sends what the
// learner types, a line at a time as its UTF-8 bytes ({bytes}), and the end
// of input ({end});
// the worker sends what the program writes ({out}, raw bytes; {err}, text),
// that it waits for a line ({reading}), and how it ends ({exit}, the status;
// {failed}, why it could not start).
// The page acknowledges what it has taken ({taken}): the program waits once
// a few megabytes are on their way, so that a listing of gigabytes never
// piles up in the page. With it comes the message's memory, where the page
// does not keep it ({spare}).
'use strict';

const waiting = []; // bytes typed and not read yet
let received = 0; // bytes typed in all, which the page counts too
let ended = false;
let wakeReader = null; // a read waiting for the learner
let inFlight = 0; // bytes sent and not yet taken
let wakeWriter = null;
const mostInFlight = 8 << 20;
const mostPerMessage = 1 << 20;

self.onmessage = (event) => {
  const message = event.data;
  if (message.bytes !== undefined) {
    waiting.push(message.bytes);
    received += message.bytes.length;
  } else if (message.end) {
    ended = true;
  } else if (message.taken !== undefined) {
    inFlight -= message.taken;
    if (message.spare) {
      spares.push(new Uint8Array(message.spare));
    }
    if (wakeWriter && inFlight < mostInFlight) {
      const wake = wakeWriter;
      wakeWriter = null;
      wake();
    }
    return;
  }
  if (wakeReader) {
    const wake = wakeReader;
    wakeReader = null;
    wake();
  }
};

// What a read takes: the next bytes typed, or, once the end has been typed
// and all before it read, nothing.
function take(view) {
  if (waiting.length === 0) {
    return 0;
  }
  const next = waiting[0];
  const count = Math.min(view.length, next.length);
  view.set(next.subarray(0, count));
  if (count === next.length) {
    waiting.shift();
  } else {
    waiting[0] = next.subarray(count);
  }
  return count;
}

// What the program writes, gathered into messages of up to mostPerMessage
// bytes: a listing of hundreds of megabytes is then a few hundred messages
// to the page, not thousands, and the program's own buffer stays as small
// as on every other platform. A copy: the program's memory is not the
// page's to take. What is gathered goes to the page when there is a
// message's worth, before the program waits for input, and when it ends.
const spares = []; // messages' memory the page has handed back
let gathered = new Uint8Array(mostPerMessage);
let gatheredBytes = 0;
function send(view) {
  const count = Math.min(view.length, mostPerMessage - gatheredBytes);
  gathered.set(view.subarray(0, count), gatheredBytes);
  gatheredBytes += count;
  if (gatheredBytes === mostPerMessage) {
    sendGathered();
  }
  return count;
}

// The gathered bytes handed over, not copied: a listing of hundreds of
// megabytes cloned into messages took Chromium a quarter of a second.
function sendGathered() {
  if (gatheredBytes > 0) {
    inFlight += gatheredBytes;
    postMessage({ out: gathered.subarray(0, gatheredBytes) }, [gathered.buffer]);
    gathered = spares.length > 0 ? spares.pop() : new Uint8Array(mostPerMessage);
    gatheredBytes = 0;
  }
}

// The run's end, thrown by Emscripten to stop the program inside a wait on
// the host, is no error: onExit has told the page already.
self.addEventListener('unhandledrejection', (event) => {
  if (event.reason && event.reason.name === 'ExitStatus') {
    event.preventDefault();
  }
});

// A worker that ends itself tells the page first, which would otherwise
// wait for it.
const closeWorker = self.close.bind(self);
self.close = () => {
  postMessage({ closed: true });
  closeWorker();
};

var Module = {
  quorvaleHost: {
    // Each answers at once where it can, and with a promise where it must
    // wait, which the module then waits on.
    read: (view) => {
      if (waiting.length > 0 || ended) {
        return take(view);
      }
      // The page may hand over a pasted line, once all it sent is here.
      sendGathered();
      postMessage({ reading: true, received });
      return (async () => {
        while (waiting.length === 0 && !ended) {
          await new Promise((resolve) => { wakeReader = resolve; });
        }
        return take(view);
      })();
    },
    write: (view) => {
      if (inFlight < mostInFlight) {
        return send(view);
      }
      return (async () => {
        while (inFlight >= mostInFlight) {
          await new Promise((resolve) => { wakeWriter = resolve; });
        }
        return send(view);
      })();
    },
    mayWait: () => 1,
  },
  print: (text) => postMessage({ err: text + '\n' }),
  printErr: (text) => postMessage({ err: text + '\n' }),
  onExit: (status) => {
    sendGathered();
    postMessage({ exit: status });
  },
  onAbort: (what) => postMessage({ failed: 'the program was aborted: ' + String(what) }),
};

// In the page made one file, the module's loader follows this script in the
// same blob, and the module comes with it, in base64.
if (self.quorvaleModuleBase64 !== undefined) {
  Module.wasmBinary = Uint8Array.from(atob(self.quorvaleModuleBase64), (c) => c.charCodeAt(0));
} else {
  try {
    importScripts('quorvale.js');
  } catch (error) {
    postMessage({ failed: 'the program could not be loaded: ' + error.message });
  }
}
