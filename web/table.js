// The table drawn beside the console, from the dialogue's events: a box a
// bucket (or, past drawnBuckets, a list of the stored pairs), the summary,
// the collision, and how the key just read became its bucket.
import { visible } from './screen.js';
import { collisionKind, countSquaresModulo, loadFactorText, signedByte, squaresModulo, working } from './working.js';

// Tables up to this many buckets are drawn a box a bucket.
const drawnBuckets = 400;
// A key longer than this is shown cut, with how many bytes it has.
const shownKeyCharacters = 64;
// A key's first bytes are shown one by one in its working; the rest are
// counted.
const shownBytes = 12;

const utf8 = new TextDecoder('utf-8');
const number = (value) => value.toLocaleString('en');

// A byte string's bytes: each character's low byte.
function bytesOf(byteText) {
  const bytes = new Uint8Array(byteText.length);
  for (let at = 0; at < byteText.length; ++at) {
    bytes[at] = byteText.charCodeAt(at) & 0xff;
  }
  return bytes;
}

// A key's bytes (a byte string, or its head where it is `keyBytes` long) as
// a UTF-8 terminal shows them: invalid sequences as U+FFFD, controls as
// cat -v marks them, and a key longer than shownKeyCharacters cut, with how
// many bytes it has.
function keyText(bytes, keyBytes = bytes.length) {
  // A character is at most 4 bytes and its cat -v mark at most 7
  // characters: the head decoded is enough to show.
  const head = bytes.length > 4 * shownKeyCharacters ? bytes.slice(0, 4 * shownKeyCharacters) : bytes;
  const characters = Array.from(visible(utf8.decode(bytesOf(head))));
  if (head.length === keyBytes && characters.length <= shownKeyCharacters) {
    return characters.join('');
  }
  return characters.slice(0, shownKeyCharacters).join('') + ' ... (' + number(keyBytes) + ' bytes in all)';
}

function paragraph(parent, content) {
  const line = document.createElement('p');
  line.textContent = content;
  parent.appendChild(line);
}

// The elements drawn into: { summary, buckets, collision, working }.
export function tableDrawing(elements) {
  let M = 0;
  let reachable = 0;
  let pairs = new Map(); // bucket -> [key, value, the key's length]
  let justStored = -1;
  let bucket = -1;
  let key = null; // the key just read, and its length
  let keyBytes = 0;
  let loadFactor;

  // A bucket's name, which says in words what its colours show.
  function bucketName(which) {
    const pair = pairs.get(which);
    return pair ? 'bucket ' + which + ': ' + keyText(pair[0], pair[2]) + ', ' + pair[1] +
                  (which === justStored ? ', just stored' : '')
                : 'bucket ' + which + ': free';
  }

  function drawSummary() {
    const stored = pairs.size;
    const factor = loadFactor !== undefined ? loadFactor : loadFactorText(stored / M);
    elements.summary.textContent = number(M) + (M === 1 ? ' bucket, ' : ' buckets, ') +
        number(stored) + (stored === 1 ? ' pair' : ' pairs') + ' stored, load factor ' + factor + '; ' +
        number(reachable) + ' of the buckets can be chosen by the hash.';
  }

  // A key's bytes and its working, once, for everything that shows it; no
  // working where the key is longer than was parsed.
  function keyWorked(byteText, length) {
    const bytes = byteText.length === length ? bytesOf(byteText) : null;
    return { byteText, length, bytes, worked: bytes ? working(bytes, M) : null };
  }

  // How one key became its bucket, as a few lines: its bytes, their sum, the
  // square and the remainder, and a plain word where the program's bucket is
  // another (which no transcript case shows).
  function workingOf(worked, reported) {
    const block = document.createElement('div');
    block.className = 'working-key';
    if (!worked.worked) {
      paragraph(block, 'This key is too long for the page to work out; the program put it in bucket ' +
                       reported + '.');
      return block;
    }
    const { bytes, worked: { sum, square, bucket: found } } = worked;
    const values = Array.from(bytes.subarray(0, shownBytes), signedByte).join(' + ');
    const more = bytes.length > shownBytes ? ' + ... (' + number(bytes.length) + ' bytes in all)' : '';
    paragraph(block, keyText(worked.byteText, worked.length) + ': its bytes as signed values, ' + values + more + ' = ' +
                     number(sum));
    paragraph(block, '(' + number(sum) + ' + 3)² = ' + number(square));
    paragraph(block, number(square) + ' modulo ' + number(M) + ' = ' + number(found) + ': bucket ' + found + '.');
    if (found !== reported) {
      paragraph(block, 'The page works this out as bucket ' + found + ', but the program reported bucket ' +
                       reported + '.');
    }
    return block;
  }

  // Both keys' working side by side, and why they meet: an anagram, the same
  // sum, or only the same square; or input that ended, where the last key is
  // read again.
  function showCollisionWorking(newText, storedText, inputEnded) {
    const pair = pairs.get(bucket);
    const newKey = keyWorked(newText, keyBytes);
    const storedKey = keyWorked(storedText, pair ? pair[2] : storedText.length);
    elements.working.textContent = '';
    const side = document.createElement('div');
    side.className = 'working-pair';
    side.appendChild(workingOf(newKey, bucket));
    side.appendChild(workingOf(storedKey, bucket));
    elements.working.appendChild(side);
    const [one, other] = [keyText(newText, newKey.length), keyText(storedText, storedKey.length)];
    let why;
    if (inputEnded && newText === storedText) {
      why = 'Input ended, so no new key was read: the program took the last key, ' + one +
            ', again, and its bucket is taken by that key itself.';
    } else if (!newKey.worked || !storedKey.worked) {
      why = 'Both keys hashed to bucket ' + bucket + '.';
    } else {
      const kind = collisionKind(newKey.bytes, newKey.worked.sum, storedKey.bytes, storedKey.worked.sum);
      if (kind === 'anagram') {
        why = newText === storedText ? 'The same key again: the same bytes, the same bucket.'
                                     : one + ' and ' + other + ' are anagrams: the same bytes in another ' +
                                       'order have the same sum, and so the same bucket.';
      } else if (kind === 'same sum') {
        why = one + ' and ' + other + ' are other bytes with the same sum, ' + number(newKey.worked.sum) +
              ', and so the same square.';
      } else {
        why = one + ' and ' + other + ' have other sums, but their squares leave the same remainder ' +
              'modulo ' + number(M) + ': bucket ' + bucket + '.';
      }
    }
    paragraph(elements.working, why);
  }

  return {
    clear() {
      for (const element of Object.values(elements)) {
        element.textContent = '';
      }
      M = 0;
      pairs = new Map();
      justStored = -1;
      bucket = -1;
      key = null;
      loadFactor = undefined;
    },

    // A list of boxes, or, past drawnBuckets, a list of the stored pairs.
    table(buckets) {
      M = buckets;
      const list = elements.buckets;
      list.textContent = '';
      elements.collision.textContent = '';
      if (M <= drawnBuckets) {
        list.setAttribute('role', 'list');
        const marks = squaresModulo(M);
        for (let each = 0; each < M; ++each) {
          const box = document.createElement('div');
          box.className = 'bucket' + (marks[each] ? ' reachable' : '');
          box.setAttribute('role', 'listitem');
          box.dataset.bucket = String(each);
          box.setAttribute('aria-label', bucketName(each));
          box.innerHTML = '<span class="number"></span><span class="pair"></span><span class="mark"></span>';
          box.querySelector('.number').textContent = 'B' + each + (marks[each] ? ' (can be chosen)' : '');
          list.appendChild(box);
        }
      } else {
        list.removeAttribute('role');
        const items = document.createElement('ul');
        items.id = 'pairs';
        list.appendChild(items);
      }
      reachable = countSquaresModulo(M);
      drawSummary();
    },

    // The key just read: its working.
    hashed(reported, byteText, length) {
      bucket = reported;
      key = byteText;
      keyBytes = length;
      if (key !== null) {
        elements.working.textContent = '';
        elements.working.appendChild(workingOf(keyWorked(key, length), bucket));
      }
    },

    // The pair just stored is marked in words as well as in colour, in its
    // box or its item, until the next is.
    stored(where, byteText, value, length) {
      pairs.set(where, [byteText, value, length]);
      const previous = elements.buckets.querySelector('.just-stored');
      justStored = where;
      if (previous) {
        previous.classList.remove('just-stored');
        previous.setAttribute('aria-label', bucketName(Number(previous.dataset.bucket)));
        const mark = previous.querySelector('.mark');
        if (mark) {
          mark.textContent = '';
        }
      }
      if (M <= drawnBuckets) {
        const box = elements.buckets.children[where];
        box.classList.add('stored', 'just-stored');
        box.querySelector('.pair').textContent = keyText(byteText, length) + ': ' + value;
        box.querySelector('.mark').textContent = 'just stored';
        box.setAttribute('aria-label', bucketName(where));
      } else {
        const item = document.createElement('li');
        item.className = 'just-stored';
        item.dataset.bucket = String(where);
        item.setAttribute('aria-label', bucketName(where));
        item.innerHTML = '<span class="pair"></span> <span class="mark">just stored</span>';
        item.querySelector('.pair').textContent = 'B' + where + ': ' + keyText(byteText, length) + ', ' + value;
        elements.buckets.querySelector('#pairs').appendChild(item);
      }
      drawSummary();
    },

    // `inputEnded`: whether the learner's input had ended, so that the key
    // was not read but kept.
    collided(newText, storedText, inputEnded) {
      showCollisionWorking(newText, storedText, inputEnded);
      const pair = pairs.get(bucket);
      const [one, other] = [keyText(newText, keyBytes), keyText(storedText, pair ? pair[2] : storedText.length)];
      elements.collision.textContent = one + ' hashed to bucket ' + bucket + ', which ' + other + ' holds: the run ends.';
      const box = elements.buckets.querySelector('[data-bucket="' + bucket + '"]');
      if (box) {
        box.classList.add('collision');
        box.setAttribute('aria-label', bucketName(bucket) + ', where ' + one + ' collides');
        const mark = box.querySelector('.mark');
        if (mark) {
          mark.textContent = (mark.textContent ? mark.textContent + ', ' : '') + one + ' collides';
        }
      }
    },

    loadFactor(text) {
      loadFactor = text;
      drawSummary();
    },
  };
}
