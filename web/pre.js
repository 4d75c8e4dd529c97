// Runs before the module: where Quorvale's standard input and output go.
// In the page, its worker has set Module.quorvaleHost before loading the
// module. Under Node.js they are descriptors 0 and 1, read and written as
// raw bytes, and the module is read from the .wasm file beside this one (the
// loader would otherwise fetch it, which Node.js cannot do for a path).
// What the host's read or write answered, for platform_web.cpp: the bytes
// it moved, or -1 with the cause's name ("EPIPE") written at `cause`, 16
// bytes, a byte at a time (a newer Emscripten leaves its string helpers out
// of the module unless asked for them); or, for a promise, -2, and the
// promise kept for quorvaleAwaited, which the module then waits on.
let quorvalePromised = null;
Module.quorvaleAwaited = () => {
  const promised = quorvalePromised;
  quorvalePromised = null;
  return promised;
};
Module.quorvaleAnswer = (answer, cause) => {
  if (typeof answer === 'number') {
    return answer;
  }
  if (answer && typeof answer.then === 'function') {
    quorvalePromised = answer;
    return -2;
  }
  const name = String(answer).slice(0, 15);
  for (let at = 0; at < name.length; ++at) {
    HEAPU8[cause + at] = name.charCodeAt(at);
  }
  HEAPU8[cause + name.length] = 0;
  return -1;
};

if (!Module.quorvaleHost && typeof process === 'object' &&
    typeof require === 'function') {
  const fs = require('fs');
  Module.wasmBinary = fs.readFileSync(__filename.replace(/\.js$/, '.wasm'));
  // The module's memory is reserved as it starts: where the process may not
  // have it (ulimit -v), the run ends as the native build's does when memory
  // runs out, with one line and status 1, not with the loader's stack.
  Module.instantiateWasm = (imports, received) => {
    WebAssembly.instantiate(Module.wasmBinary, imports).then(
        (made) => received(made.instance, made.module),
        (error) => {
          fs.writeSync(2, error instanceof RangeError && /memory/i.test(error.message)
                              ? 'quorvale: out of memory\n'
                              : 'quorvale: cannot start: ' + error.message + '\n');
          process.exit(1);
        });
    return {};
  };
  // A descriptor that another program made non-blocking is waited on.
  const pause = new Int32Array(new SharedArrayBuffer(4));
  const retried = (move) => {
    for (;;) {
      try {
        return move();
      } catch (error) {
        if (error.code === 'EAGAIN') {
          Atomics.wait(pause, 0, 0, 1);
        } else if (error.code === 'EINTR') {
          // Interrupted: tried again at once, as the native build does.
        } else if (error.code === 'EOF') {
          return 0; // Windows' end of a pipe
        } else {
          return error.code || 'EIO';
        }
      }
    }
  };
  // Where the run ends inside a wait on the host (a failed write, say), the
  // ExitStatus that Emscripten throws to stop the program rejects a promise
  // that nothing awaits: the process ends with that status, and nothing is
  // said about it.
  process.on('unhandledRejection', (reason) => {
    if (reason && reason.name === 'ExitStatus') {
      process.exit(reason.status);
    }
  });
  // Node.js opens /dev/null, for reading and writing, on a standard
  // descriptor it was started without: such a one was closed, as the native
  // build finds it ("Bad file descriptor"). Linux says how a descriptor was
  // opened; a shell opens /dev/null for one way only. Elsewhere it cannot
  // be told.
  const closedAtStart = (descriptor) => {
    try {
      const opened = /^flags:\s*([0-7]+)$/m.exec(fs.readFileSync('/proc/self/fdinfo/' + descriptor, 'latin1'));
      return fs.readlinkSync('/proc/self/fd/' + descriptor) === '/dev/null' && opened !== null &&
             (parseInt(opened[1], 8) & 3) === 2 /* O_RDWR */;
    } catch (error) {
      return false;
    }
  };
  // Into a pipe, 64 KiB a write, what the pipe holds: Node.js cannot widen
  // it as the native build does, and one write of megabytes has the reader
  // wait until the last of them is copied.
  const outputPiece = (() => {
    try {
      return fs.fstatSync(1).isFIFO() ? 65536 : Infinity;
    } catch (error) {
      return Infinity;
    }
  })();
  const inputClosed = closedAtStart(0);
  const outputClosed = closedAtStart(1);
  Module.quorvaleHost = {
    read: (bytes) => (inputClosed ? 'EBADF' : retried(() => fs.readSync(0, bytes, 0, bytes.length, null))),
    write: (bytes) => (outputClosed ? 'EBADF'
                                    : retried(() => fs.writeSync(1, bytes, 0, Math.min(bytes.length, outputPiece)))),
    mayWait: () => {
      try {
        return !fs.fstatSync(0).isFile();
      } catch (error) {
        return true;
      }
    },
  };
}
