// The console's side of what the program writes and the learner types:
// nothing in it may act on the terminal, so control bytes are shown as
// cat -v shows them, and a line longer than shownLineBytes is shown cut,
// with how many bytes were not shown.

export const shownLineBytes = 4096;

// How cat -v shows a byte that is not printable text: ^A for a control,
// ^? for DEL, M- before a byte from 0x80 up.
export function catV(byte) {
  if (byte >= 0x80) {
    return 'M-' + catV(byte - 0x80);
  }
  if (byte === 0x7f) {
    return '^?';
  }
  return byte < 0x20 ? '^' + String.fromCharCode(byte + 0x40) : String.fromCharCode(byte);
}

// Text that the page shows of what was typed or written, with its control
// characters (C0 but newline, tab and carriage return; DEL; C1) as cat -v
// shows their UTF-8 bytes.
export function visible(text) {
  return text.replace(/[\u0000-\u0008\u000b\u000c\u000e-\u001f\u007f-\u009f]/g, (c) => {
    const code = c.charCodeAt(0);
    return code >= 0x80 ? catV(0xc2) + catV(code) : catV(code);
  });
}

// A note in the terminal's dim face.
export const dimmed = (text) => '\x1b[2m' + text + '\x1b[0m';

// A control byte, C0 but newline, tab and carriage return, or DEL.
const isControl = (byte) => (byte < 0x20 && byte !== 9 && byte !== 10 && byte !== 13) ||
                            byte === 0x7f;
// A C1 control, U+0080 to U+009F, is 0xC2 then 0x80 to 0x9F in UTF-8.
const isC1Tail = (byte) => byte >= 0x80 && byte <= 0x9f;

// Standard output onto the terminal, a line's piece at a time (piece,
// lineEnd; see lines.js): `write` takes bytes or text, its bytes its own
// (the terminal writes them later, and the page hands the chunk back to its
// worker).
export function consoleWriter(write) {
  let lineBytes = 0;
  let heldLead = false; // a 0xC2 that may begin a C1 control, not shown yet

  // A control byte, and a C1 control, which a terminal takes for the start
  // of a sequence, is shown as cat -v shows its bytes. A 0xC2 at the end of
  // a piece waits for the piece after it.
  function showPiece(bytes) {
    if (heldLead) {
      const joined = new Uint8Array(bytes.length + 1);
      joined[0] = 0xc2;
      joined.set(bytes, 1);
      bytes = joined;
      heldLead = false;
    }
    if (bytes.length > 0 && bytes[bytes.length - 1] === 0xc2) {
      heldLead = true;
      bytes = bytes.subarray(0, bytes.length - 1);
    }
    let from = 0;
    for (let at = 0; at < bytes.length; ++at) {
      const c1 = bytes[at] === 0xc2 && at + 1 < bytes.length && isC1Tail(bytes[at + 1]);
      if (c1 || isControl(bytes[at])) {
        write(bytes.slice(from, at));
        write(c1 ? catV(0xc2) + catV(bytes[at + 1]) : catV(bytes[at]));
        at += c1 ? 1 : 0;
        from = at + 1;
      }
    }
    write(bytes.slice(from));
  }

  return {
    piece(piece) {
      const room = Math.max(0, shownLineBytes - lineBytes);
      if (room > 0) {
        showPiece(piece.subarray(0, room));
      }
      lineBytes += piece.length;
    },
    lineEnd() {
      // A lead byte held for a C1 control that never came goes out as it
      // is, unless the line was cut after it.
      if (heldLead && lineBytes <= shownLineBytes) {
        write(Uint8Array.of(0xc2));
      }
      heldLead = false;
      if (lineBytes > shownLineBytes) {
        write(dimmed(' ... ' + (lineBytes - shownLineBytes).toLocaleString('en') + ' bytes not shown'));
      }
      write('\n');
      lineBytes = 0;
    },
  };
}
