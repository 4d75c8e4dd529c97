// What the program writes, cut into the pieces of its lines once for all
// who read it: the console and the transcript's reader. A listing of
// hundreds of megabytes is one line, and looking for its end is what the
// page spends most of its time on; each reader looked on its own before.

// Each reader has piece(bytes), a part of a line without its newline, and
// lineEnd(), called for each newline. The pieces are views of `bytes`: a
// reader keeps a copy of what it needs after the call.
export function eachLinePiece(bytes, readers) {
  let from = 0;
  while (from < bytes.length) {
    const newline = bytes.indexOf(10, from);
    const piece = bytes.subarray(from, newline < 0 ? bytes.length : newline);
    for (const reader of readers) {
      reader.piece(piece);
    }
    if (newline < 0) {
      return;
    }
    for (const reader of readers) {
      reader.lineEnd();
    }
    from = newline + 1;
  }
}
