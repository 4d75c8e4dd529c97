// The page in a real browser: Debian's Chromium, headless, driven by
// puppeteer-core, on the page folder served from 127.0.0.1 by this script.
// Usage: node page_test.js PAGE_FOLDER QUORVALE [PAGE_FILE]
// QUORVALE is the program whose output the page's must match: the Linux
// build, or the WebAssembly build's quorvale.js, run under Node.js.
// PAGE_FILE, the page made one file (single-file.js), is opened from disk,
// as a learner double-clicking it opens it, and driven through the same
// dialogues but those that need the server.
// The dialogue is typed key by key, each answer only once its prompt is on
// the screen; what the screen, the drawn table and the transcript show is
// checked against what the native program writes. Exit status 0 when every
// check holds. QUORVALE_PAGE_CHECK, where set, runs only the checks whose
// names hold it.
'use strict';

const assert = require('node:assert/strict');
const childProcess = require('node:child_process');
const crypto = require('node:crypto');
const fs = require('node:fs');
const http = require('node:http');
const os = require('node:os');
const path = require('node:path');
const puppeteer = require('puppeteer-core');

const [pageFolder, nativeQuorvale, pageFile] = process.argv.slice(2);
// Debian's Chromium, or the browser QUORVALE_BROWSER names (firefox-esr).
const browserPath = process.env.QUORVALE_BROWSER || '/usr/bin/chromium';
// Firefox is driven through WebDriver BiDi, with its own flags.
const firefox = path.basename(browserPath).includes('firefox');

const types = {
  '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css',
  '.wasm': 'application/wasm',
};

// Every file from the page's own folder, nothing else, but those in
// `missing`, and those in `changed` as its function changes them.
const missing = new Set();
const changed = new Map();
function serve() {
  const server = http.createServer((request, response) => {
    const name = path.basename(new URL(request.url, 'http://x').pathname) || 'index.html';
    if (missing.has(name)) {
      response.writeHead(404).end();
      return;
    }
    const file = path.join(pageFolder, name);
    if (!fs.existsSync(file)) {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, { 'Content-Type': types[path.extname(name)] || 'application/octet-stream' });
    if (changed.has(name)) {
      response.end(changed.get(name)(fs.readFileSync(file)));
      return;
    }
    fs.createReadStream(file).pipe(response);
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

// What the program writes for `input`.
function nativeOutput(input) {
  const [command, args] = nativeQuorvale.endsWith('.js')
      ? [process.execPath, [nativeQuorvale]] : [nativeQuorvale, []];
  return childProcess.execFileSync(command, args,
                                   { input, stdio: ['pipe', 'pipe', 'pipe'], maxBuffer: 1 << 30 });
}

async function screenText(page) {
  return page.evaluate(() => {
    const buffer = terminal.buffer.active;
    const lines = [];
    // A line the terminal wrapped is one line of the dialogue.
    for (let row = 0; row < buffer.length; ++row) {
      const line = buffer.getLine(row);
      const text = line.translateToString(true);
      if (line.isWrapped && lines.length > 0) {
        lines[lines.length - 1] += text;
      } else {
        lines.push(text);
      }
    }
    for (let at = 0; at < lines.length; ++at) {
      lines[at] = lines[at].trimEnd();
    }
    while (lines.length > 0 && lines[lines.length - 1] === '') {
      lines.pop();
    }
    return lines.join('\n');
  });
}

// Waits until the screen's last line ends with `prompt`.
async function waitForPrompt(page, prompt, seconds = 20) {
  try {
    await untilPrompt(page, prompt, seconds);
  } catch (error) {
    throw new Error('no prompt "' + prompt + '" on the screen, which shows:\n' +
                    (await screenText(page)) + '\n(' + error.message + ')');
  }
}

async function untilPrompt(page, prompt, seconds) {
  await page.waitForFunction((wanted) => {
    const buffer = terminal.buffer.active;
    for (let row = buffer.length - 1; row >= 0; --row) {
      let line = buffer.getLine(row).translateToString(true);
      if (line !== '') {
        // A line the terminal wrapped is one line of the dialogue.
        for (let above = row; above > 0 && buffer.getLine(above).isWrapped; --above) {
          line = buffer.getLine(above - 1).translateToString(true) + line;
        }
        return line.trimEnd().endsWith(wanted.trimEnd());
      }
    }
    return false;
  }, { timeout: seconds * 1000, polling: 50 }, prompt);
}

async function waitForStatus(page) {
  await page.waitForFunction(() => document.getElementById('status').textContent !== '',
                             { timeout: 20000, polling: 50 });
  return page.$eval('#status', (node) => node.textContent);
}

async function typeLine(page, text) {
  for (const key of text) {
    await page.keyboard.type(key);
  }
  await page.keyboard.press('Enter');
}

// The probe of the page's answers: a timer every 10 ms, and the longest it
// waited.
async function startProbe(page) {
  await page.evaluate(() => {
    window.probeWorst = 0;
    let last = performance.now();
    window.probe = setInterval(() => {
      const now = performance.now();
      window.probeWorst = Math.max(window.probeWorst, now - last);
      last = now;
    }, 10);
  });
}

// A pause of the page's own makes every try of `streamed` miss the limit; a
// busy machine delays a timer now and then, so a try that misses is made
// again, up to three times. `streamed(page, url)` returns the probe's worst.
async function answersWithin(limit, what, streamed, page, url) {
  const worsts = [];
  for (let attempt = 0; attempt < 3; ++attempt) {
    worsts.push(await streamed(page, url));
    if (worsts[attempt] < limit) {
      console.log(what + ': the page answered its probe within ' + worsts[attempt].toFixed(0) + ' ms' +
                  (attempt ? ' (tries before: ' + worsts.slice(0, attempt).map((ms) => ms.toFixed(0)).join(', ') + ' ms)' : ''));
      return;
    }
  }
  assert.fail(what + ': the page answered its probe at worst after ' + worsts.map((ms) => ms.toFixed(0)).join(', ') + ' ms');
}

async function pressCtrlD(page) {
  await page.keyboard.down('Control');
  await page.keyboard.press('d');
  await page.keyboard.up('Control');
}

// The transcript's length and SHA-256, for one too large to bring over.
async function transcriptDigest(page) {
  return page.evaluate(async () => {
    const bytes = await new Blob(run.transcript).arrayBuffer();
    return [bytes.byteLength, Array.from(new Uint8Array(await crypto.subtle.digest('SHA-256', bytes)))
        .map((byte) => byte.toString(16).padStart(2, '0')).join('')];
  });
}

const sha256 = (bytes) => crypto.createHash('sha256').update(bytes).digest('hex');

const keyPrompt = 'Enter a string key word to insert: ';
const countPrompt = 'Enter an INTEGER SIZE for your hash table (# of buckets, ex:10): ';

// Before any script of the page: the blobs it makes, by their addresses,
// and every breach of its Content-Security-Policy.
function watch(page) {
  return page.evaluateOnNewDocument(() => {
    window.blobsMade = new Map();
    const make = URL.createObjectURL;
    URL.createObjectURL = (blob) => {
      const address = make.call(URL, blob);
      window.blobsMade.set(address, blob);
      return address;
    };
    window.policyBreaches = [];
    document.addEventListener('securitypolicyviolation', (event) =>
      window.policyBreaches.push(event.effectiveDirective + ' refused ' + event.blockedURI));
  });
}

async function fresh(page, url) {
  await page.goto(url);
  await waitForPrompt(page, countPrompt);
}

async function workedDialogue(page, url) {
  await fresh(page, url);
  assert.equal(await page.evaluate(() => document.activeElement.closest('#terminal') !== null), true,
               'the console has the keyboard focus when the page loads');
  await typeLine(page, '10');
  await waitForPrompt(page, keyPrompt);
  // Backspace edits the line before Enter; an arrow key adds nothing.
  for (const key of 'cax') {
    await page.keyboard.type(key);
  }
  await page.keyboard.press('Backspace');
  await page.keyboard.press('ArrowLeft');
  await typeLine(page, 't');
  await waitForPrompt(page, 'Enter an integer value word go with cat: ');
  await typeLine(page, '1');
  await waitForPrompt(page, keyPrompt);
  const afterCat = await page.$$eval('.bucket', (boxes) => boxes.map((box) => box.getAttribute('aria-label')));
  assert.deepEqual(afterCat, [0, 1, 2, 3, 4, 5, 6, 7, 8, 9].map((b) => b === 5 ? 'bucket 5: cat, 1, just stored' : 'bucket ' + b + ': free'));
  assert.deepEqual(await workingShown(page), ['cat: its bytes as signed values, 99 + 97 + 116 = 312',
                                              '(312 + 3)² = 99,225', '99,225 modulo 10 = 5: bucket 5.']);
  assert.deepEqual(await page.$$eval('.bucket.just-stored', (boxes) => boxes.map((box) => box.dataset.bucket)), ['5']);
  await typeLine(page, 'dog');
  await waitForPrompt(page, 'Enter an integer value word go with dog: ');
  await typeLine(page, '2');
  await waitForPrompt(page, keyPrompt);
  assert.deepEqual(await page.$$eval('.bucket.just-stored', (boxes) => boxes.map((box) => box.dataset.bucket)), ['9']);
  await typeLine(page, 'apple');
  await waitForPrompt(page, 'Enter an integer value word go with apple: ');
  await typeLine(page, '3');
  const status = await waitForStatus(page);
  assert.equal(status, 'The run ended with exit status 0.');
  assert.equal(await screenText(page), readmeScreen());
  const boxes = await page.$$eval('.bucket', (all) => all.map((box) => ({
    label: box.getAttribute('aria-label'), reachable: box.classList.contains('reachable'),
    collision: box.classList.contains('collision') })));
  assert.deepEqual(boxes.filter((box) => box.reachable).map((box) => box.label.split(':')[0]),
                   ['bucket 0', 'bucket 1', 'bucket 4', 'bucket 5', 'bucket 6', 'bucket 9']);
  assert.equal(boxes[5].label, 'bucket 5: cat, 1');
  assert.equal(boxes[9].label, 'bucket 9: dog, 2, just stored, where apple collides');
  assert.equal(await page.$eval('.bucket[data-bucket="9"] .mark', (node) => node.textContent),
               'just stored, apple collides');
  assert.deepEqual(boxes.filter((box) => box.collision).map((box) => box.label.split(':')[0]), ['bucket 9']);
  assert.equal(await page.$eval('#collision', (node) => node.textContent),
               'apple hashed to bucket 9, which dog holds: the run ends.');
  assert.deepEqual(await workingShown(page), [
    'apple: its bytes as signed values, 97 + 112 + 112 + 108 + 101 = 530', '(530 + 3)² = 284,089',
    '284,089 modulo 10 = 9: bucket 9.',
    'dog: its bytes as signed values, 100 + 111 + 103 = 314', '(314 + 3)² = 100,489',
    '100,489 modulo 10 = 9: bucket 9.',
    'apple and dog have other sums, but their squares leave the same remainder modulo 10: bucket 9.']);
  assert.equal(await page.$eval('#errors', (node) => node.textContent), '');
  assert.equal(await page.$eval('#stop', (node) => node.disabled), true, 'Stop is off once the run ends');
}

// Text that arrives without a key press, as an emoji picker or an
// on-screen keyboard sends it (insertText), reaches the program exactly,
// once.
async function textWithoutKeys(page, url) {
  await fresh(page, url);
  await typeLine(page, '10');
  await waitForPrompt(page, keyPrompt);
  await page.keyboard.type('caf');
  await page.keyboard.sendCharacter('é');
  await page.keyboard.sendCharacter('\u{1F600}');
  await page.keyboard.press('Enter');
  await waitForPrompt(page, 'Enter an integer value word go with café\u{1F600}: ');
  await typeLine(page, '1');
  await waitForPrompt(page, keyPrompt);
  // An input method's composition: in Chromium as its input methods make
  // one, through the protocol; in Firefox, whose driver has none, as the
  // events an input method sends.
  // At a key's start: a key typed before it, once under load, was read
  // again by the terminal's composition in its place.
  await compose(page, ['に', 'にほ', '日本']);
  await page.keyboard.press('Enter');
  await waitForPrompt(page, 'Enter an integer value word go with 日本: ');
  await typeLine(page, '2');
  await waitForPrompt(page, keyPrompt);
  const input = '10\ncafé\u{1F600}\n1\n日本\n2\n';
  const transcript = await transcriptOf(page);
  assert.deepEqual(transcript, nativeOutputEnded(input).subarray(0, transcript.length));
  assert.ok(transcript.length > nativeOutputEnded('10\ncafé\u{1F600}\n1\n').length);
}

// A composition that shows each of `steps` in turn and commits the last.
async function compose(page, steps) {
  if (!firefox) {
    const session = await page.createCDPSession();
    // A person's pace between the steps: sent at once, under load, the
    // terminal once took part of the text.
    for (const text of steps) {
      await session.send('Input.imeSetComposition', { text, selectionStart: text.length, selectionEnd: text.length });
      await new Promise((resolve) => setTimeout(resolve, 100));
    }
    await session.send('Input.insertText', { text: steps[steps.length - 1] });
    await new Promise((resolve) => setTimeout(resolve, 100));
    await session.detach();
    return;
  }
  await page.evaluate((shown) => {
    const field = terminal.textarea;
    const start = field.value;
    field.dispatchEvent(new CompositionEvent('compositionstart', { data: '' }));
    for (const text of shown) {
      field.value = start + text;
      field.dispatchEvent(new CompositionEvent('compositionupdate', { data: text }));
      field.dispatchEvent(new InputEvent('input', { data: text, inputType: 'insertCompositionText', isComposing: true }));
    }
    field.dispatchEvent(new CompositionEvent('compositionend', { data: shown[shown.length - 1] }));
  }, steps);
}

// No violation axe-core finds, in the page as it stands.
async function noViolations(page, when) {
  // Run by the browser's driver, which the page's policy does not stop.
  await page.evaluate(fs.readFileSync(require.resolve('axe-core/axe.min.js'), 'utf8'));
  const violations = await page.evaluate(async () => (await axe.run(document)).violations.map((violation) =>
    violation.id + ': ' + violation.nodes.map((node) => node.target.join(' ')).join(', ')));
  assert.deepEqual(violations, [], when);
}

// axe-core at load, mid-dialogue, after a collision, past 400 buckets and
// after an error; every control reached forward from the console by
// keyboard, the skip link first from the page's top.
async function accessible(page, url) {
  await fresh(page, url);
  await noViolations(page, 'at load');
  await page.keyboard.press('Tab');
  const reached = await page.evaluate(() => [document.activeElement.closest('#terminal') === null,
                                             document.activeElement.id || document.activeElement.tagName]);
  assert.deepEqual(reached, [true, 'stop'], 'Tab from the console reaches Stop');
  await page.evaluate(() => document.activeElement.blur());
  await page.evaluate(() => window.scrollTo(0, 0));
  await page.evaluate(() => { document.body.tabIndex = -1; document.body.focus(); });
  await page.keyboard.press('Tab');
  assert.equal(await page.evaluate(() => document.activeElement.textContent), 'Skip to the table');
  await page.evaluate((text) => terminal.paste(text), '10\ncat 1\n');
  await page.waitForSelector('.bucket.stored', { timeout: 20000 });
  await noViolations(page, 'mid-dialogue');
  await page.evaluate((text) => terminal.paste(text), 'dog 2\napple 3\n');
  await waitForStatus(page);
  await noViolations(page, 'after a collision');
  await fresh(page, url);
  await page.evaluate((text) => terminal.paste(text), '500\ncat 1\n');
  await page.waitForSelector('#pairs li', { timeout: 20000 });
  await noViolations(page, 'past 400 buckets');
  await fresh(page, url);
  await page.evaluate((text) => terminal.paste(text), 'ten\n');
  assert.equal(await waitForStatus(page), 'The run ended with exit status 1.');
  await noViolations(page, 'after an error');
  // The dark scheme too, where the browser can be asked for it.
  if (!firefox) {
    await page.emulateMediaFeatures([{ name: 'prefers-color-scheme', value: 'dark' }]);
    try {
      await fresh(page, url);
      await page.evaluate((text) => terminal.paste(text), '10\ncat 1\ndog 2\napple 3\n');
      await waitForStatus(page);
      assert.notEqual(await page.evaluate(() => getComputedStyle(document.body).backgroundColor),
                      'rgb(250, 250, 250)', 'the dark scheme changes the page');
      await noViolations(page, 'in the dark scheme, after a collision');
    } finally {
      await page.emulateMediaFeatures([{ name: 'prefers-color-scheme', value: 'light' }]);
    }
  }
}

// A link holds the dialogue typed so far: opened in a fresh page it gives
// the same transcript, screen and table, a line at a time with Next too;
// the typed input saved replays natively to the same bytes. Typing as at
// a terminal: a part line handed over by Ctrl-D joins the rest ("ca",
// Ctrl-D, "t" is the key "cat"), a space typed stays, and a function key's
// sequence types nothing.
async function sharedDialogue(page, url) {
  await fresh(page, url);
  await typeLine(page, '10');
  await waitForPrompt(page, keyPrompt);
  await page.keyboard.press('F1');
  await page.keyboard.type('ca');
  await pressCtrlD(page);
  await typeLine(page, 't');
  await waitForPrompt(page, 'Enter an integer value word go with cat: ');
  await typeLine(page, '1');
  await waitForPrompt(page, keyPrompt);
  await typeLine(page, 'dog 2');
  await waitForPrompt(page, keyPrompt);
  await typeLine(page, 'apple');
  await waitForPrompt(page, 'Enter an integer value word go with apple: ');
  await typeLine(page, '3');
  assert.equal(await waitForStatus(page), 'The run ended with exit status 0.');
  const transcript = await transcriptOf(page);
  assert.deepEqual(transcript, nativeOutput('10\ncat\n1\ndog 2\napple\n3\n'));
  const screen = await screenText(page);
  const labels = (which) => which.$$eval('.bucket', (all) => all.map((box) => box.getAttribute('aria-label')));
  const table = await labels(page);
  const link = await page.$eval('#share', (node) => node.href);
  assert.ok(link.includes('#input=10%0Acat%0A1%0Adog%202%0Aapple%0A3%0A'), link);
  // The input saved, replayed by the native program.
  const saved = await page.evaluate(async () => {
    document.getElementById('save-input').dispatchEvent(new MouseEvent('click'));
    const blob = window.blobsMade.get(document.getElementById('save-input').href);
    return Array.from(new Uint8Array(await blob.arrayBuffer()));
  });
  assert.deepEqual(nativeOutput(Buffer.from(saved)), transcript);

  const opened = await page.browser().newPage();
  try {
    await opened.goto(link);
    assert.equal(await waitForStatus(opened), 'The run ended with exit status 0.');
    assert.deepEqual(await transcriptOf(opened), transcript);
    assert.equal(await screenText(opened), screen);
    assert.deepEqual(await labels(opened), table);
    // A line at a time, with Next.
    await opened.goto('about:blank');
    await opened.goto(link + '&step');
    await waitForPrompt(opened, countPrompt);
    for (const prompt of [keyPrompt, 'Enter an integer value word go with cat: ', keyPrompt, keyPrompt,
                          'Enter an integer value word go with apple: ']) {
      await opened.waitForFunction(() => !document.getElementById('next').disabled, { timeout: 20000 });
      await opened.click('#next');
      await waitForPrompt(opened, prompt);
    }
    assert.equal(await opened.$eval('#status', (node) => node.textContent), '');
    await opened.waitForFunction(() => !document.getElementById('next').disabled, { timeout: 20000 });
    await opened.click('#next');
    assert.equal(await waitForStatus(opened), 'The run ended with exit status 0.');
    assert.deepEqual(await transcriptOf(opened), transcript);
  } finally {
    await opened.close();
  }
}

// The lines of the working the page shows.
async function workingShown(page) {
  return page.$$eval('#working p', (lines) => lines.map((line) => line.textContent));
}

// Why two keys collide, as the working says it: anagrams, the same sum.
async function collisionReasons(page, url) {
  for (const [input, why] of [
    ['10\ncat 1\nact 2\n', 'act and cat are anagrams: the same bytes in another order have the same sum, and so the same bucket.'],
    ['10\nad 1\nbc 2\n', 'bc and ad are other bytes with the same sum, 197, and so the same square.'],
    ['10\ncat 1\ncat 2\n', 'The same key again: the same bytes, the same bucket.'],
  ]) {
    await fresh(page, url);
    await page.evaluate((text) => terminal.paste(text), input);
    assert.equal(await waitForStatus(page), 'The run ended with exit status 0.');
    const shown = await workingShown(page);
    assert.equal(shown[shown.length - 1], why);
  }
}

// The transcript the page offers, byte for byte.
async function transcriptOf(page) {
  return Buffer.from(await page.evaluate(async () => Array.from(new Uint8Array(await new Blob(run.transcript).arrayBuffer()))));
}

// The first M from `from` on where every key lands in a bucket of its own.
function bucketsApart(keys, from) {
  for (let M = from; ; ++M) {
    if (new Set(keys.map((key) => nativeBucket(key, M))).size === keys.length) {
      return M;
    }
  }
}

// Keys of UTF-8 text, bytes from 0x80 to 0x9F among them, shown in the
// drawn table, the list of a large one and the collision as a UTF-8
// terminal shows them; bytes that are no UTF-8 as U+FFFD.
async function keysAsText(page, url) {
  const keys = ['Straße', 'Å', 'café', '\u{1F600}'];
  for (const M of [bucketsApart(keys, 20), bucketsApart(keys, 1000)]) {
    await fresh(page, url);
    const input = M + '\n' + keys.map((key, n) => key + ' ' + (n + 1) + '\n').join('') + 'Straße 9\n';
    await page.evaluate((text) => terminal.paste(text), input);
    assert.equal(await waitForStatus(page), 'The run ended with exit status 0.');
    assert.deepEqual(await transcriptOf(page), nativeOutput(input));
    const named = await page.$$eval(M <= 400 ? '.bucket.stored' : '#pairs li',
                                    (all) => all.map((item) => item.getAttribute('aria-label')));
    assert.deepEqual(named.sort(), keys.map((key, n) => 'bucket ' + nativeBucket(key, M) + ': ' + key + ', ' + (n + 1) +
                                            (n === 3 ? ', just stored' : '') +
                                            (n === 0 ? ', where Straße collides' : '')).sort(), 'M = ' + M);
    assert.equal(await page.$eval('#collision', (node) => node.textContent),
                 'Straße hashed to bucket ' + nativeBucket('Straße', M) + ', which Straße holds: the run ends.');
    const screen = await screenText(page);
    assert.ok(screen.includes('Enter an integer value word go with \u{1F600}:'), screen);
  }
}

// Keys that hold control characters act on nothing: a C1 CSI that would
// wipe the console and an OSC that would make a link are shown as cat -v
// shows their bytes, in the console and in the table.
async function controlsInKeys(page, url) {
  await fresh(page, url);
  const wipe = 'a\u009b2Jb';
  const link = '\u009d8;;javascript:alert(8)\u009c';
  const input = '10\n' + wipe + ' 1\n' + link + ' 2\n';
  await page.evaluate((text) => terminal.paste(text), input);
  await page.waitForFunction(() => document.querySelectorAll('.bucket.stored').length === 2, { timeout: 20000 });
  await waitForPrompt(page, keyPrompt);
  const transcript = await transcriptOf(page);
  assert.deepEqual(transcript, nativeOutputEnded(input).subarray(0, transcript.length));
  const screen = await screenText(page);
  assert.ok(screen.startsWith('Quorvale\n'), 'the console was not wiped:\n' + screen);
  assert.ok(screen.includes('Enter an integer value word go with aM-BM-^[2Jb:'), screen);
  assert.ok(screen.includes('Enter an integer value word go with M-BM-^]8;;javascript:alert(8)M-BM-^\\:'), screen);
  const pairs = await page.$$eval('.bucket.stored .pair', (all) => all.map((item) => item.textContent));
  assert.deepEqual(pairs.sort(), ['M-BM-^]8;;javascript:alert(8)M-BM-^\\: 2', 'aM-BM-^[2Jb: 1'].sort());
  assert.equal(await page.$$eval('#terminal a', (links) => links.length), 0);
}

// On a phone's screen, 390 by 844: the page fits its width, the console
// sized to its box, through the worked dialogue and a key of a megabyte;
// and so it does in a desktop's window zoomed to 200%.
async function onAPhone(page, url) {
  await page.setViewport({ width: 390, height: 844 });
  try {
    await workedDialogue(page, url);
    const fits = () => page.evaluate(() => [document.documentElement.scrollWidth, window.innerWidth]);
    let [wide, screen] = await fits();
    assert.ok(wide <= screen, 'the page is ' + wide + ' px wide on a screen of ' + screen);
    assert.ok(await page.evaluate(() => terminal.cols) < 80, 'the console keeps 80 columns');
    await fresh(page, url);
    await page.evaluate((text) => terminal.paste(text), '1\n' + 'k'.repeat(1 << 20) + ' 1\n');
    await page.waitForSelector('.bucket.stored', { timeout: 20000 });
    [wide, screen] = await fits();
    assert.ok(wide <= screen, 'with a key of a megabyte the page is ' + wide + ' px wide');
    assert.equal(await page.$eval('#summary', (node) => node.textContent.split(',')[0]), '1 bucket');
    // A window of 1280 by 720 zoomed to 200%: 640 by 360 CSS pixels, two
    // screen pixels each.
    await page.setViewport({ width: 640, height: 360, deviceScaleFactor: 2 });
    await fresh(page, url);
    await page.evaluate((text) => terminal.paste(text), '10\ncat 1\ntac 2\n');
    assert.equal(await waitForStatus(page), 'The run ended with exit status 0.');
    [wide, screen] = await fits();
    assert.ok(wide <= screen, 'at 200% the page is ' + wide + ' px wide in a window of ' + screen);
  } finally {
    await page.setViewport({ width: 800, height: 600 });
  }
}

// The terminal's screen of the worked dialogue, as the README shows it.
function readmeScreen() {
  const readme = fs.readFileSync(path.join(__dirname, '..', '..', 'README.md'), 'utf8');
  const shown = readme.split('\n## A worked transcript\n')[1].split('\n\n    Quorvale\n')[1].split('\n\n`apple` lands')[0];
  return ('    Quorvale\n' + shown).split('\n').map((line) => line.replace(/^    /, '').trimEnd()).join('\n');
}

// A pasted dialogue is typed line by line, each line after its prompt.
async function pastedDialogue(page, url) {
  await fresh(page, url);
  const input = '10\ncat\n1\ndog\n2\napple\n3\n';
  await page.evaluate((text) => terminal.paste(text), input);
  assert.equal(await waitForStatus(page), 'The run ended with exit status 0.');
  const transcript = await page.evaluate(async () => Array.from(new Uint8Array(await new Blob(run.transcript).arrayBuffer())));
  assert.deepEqual(Buffer.from(transcript), nativeOutput(input));
  assert.equal(await screenText(page), readmeScreen());
}

// A key of a megabyte pasted is refused as at a terminal: none is, it is a
// key like any other; the page echoes it cut and stays whole. Then Stop
// ends the run at once.
async function pastedLongKeyAndStop(page, url) {
  await fresh(page, url);
  const key = 'k'.repeat(1 << 20);
  await page.evaluate((text) => terminal.paste(text), '10\n' + key + '\n1\n');
  await page.waitForSelector('.bucket.stored', { timeout: 20000 });
  await waitForPrompt(page, keyPrompt);
  const transcript = await page.evaluate(async () => Array.from(new Uint8Array(await new Blob(run.transcript).arrayBuffer())));
  assert.deepEqual(Buffer.from(transcript), nativeOutputEnded('10\n' + key + '\n1\n').subarray(0, transcript.length));
  // The echo and the program's lines cut at 4,096 of their bytes exactly,
  // and each says how many more there were.
  const lines = (await screenText(page)).split('\n');
  assert.ok(lines.includes(keyPrompt + 'k'.repeat(4096) + ' ... 1,044,480 characters not shown'), 'the echo, cut');
  // The program's line holds the key prompt too, which the echo's newline
  // parts from it on the screen.
  const asked = 'Enter an integer value word go with ';
  const written = keyPrompt.length + asked.length + key.length + 2;
  // The value typed is echoed where the program waits, before the cut line
  // has ended and its note can say how much was cut.
  const screen = lines.join('\n');
  assert.match(screen, new RegExp(asked + 'k{' + (4096 - keyPrompt.length - asked.length) + '}(?!k)'),
               'the value prompt, cut');
  assert.ok(screen.includes(' ... ' + (written - 4096).toLocaleString('en') + ' bytes not shown'),
            'the value prompt\'s note');
  await page.click('#stop');
  assert.equal(await waitForStatus(page), 'Stopped.');
  // Stop in the middle of a listing of 250 MB ends the run at once: nothing
  // more arrives.
  await fresh(page, url);
  // Stop is pressed from the page itself, once a megabyte has arrived.
  await page.evaluate(() => {
    const watch = setInterval(() => {
      if (run.transcriptBytes > (1 << 20)) {
        clearInterval(watch);
        document.getElementById('stop').click();
        window.stoppedAt = run.transcriptBytes;
      }
    }, 1);
  });
  await page.evaluate((text) => terminal.paste(text), '20000003\nm 1\n');
  await page.waitForFunction(() => window.stoppedAt !== undefined, { timeout: 20000, polling: 10 });
  const stoppedAt = await page.evaluate(() => window.stoppedAt);
  await new Promise((resolve) => setTimeout(resolve, 1000));
  assert.equal(await page.evaluate(() => run.transcriptBytes), stoppedAt, 'output went on after Stop');
  assert.ok(stoppedAt < (64 << 20), 'the listing had passed 64 MiB before Stop');
  assert.equal(await page.$eval('#status', (node) => node.textContent), 'Stopped.');
}

// Keys of 8 MiB pasted, one paste each: the page never stops answering for
// 100 ms or more, the program reaches its next prompt each time, each key is
// drawn in its bucket, and the
// transcript holds the first 64 MiB of what it wrote, byte for byte, and
// says it was cut there.
async function pastedKeysOfMegabytes(page, url) {
  await answersWithin(100, 'keys of 8 MiB pasted', pasteKeysOfMegabytes, page, url);
}

async function pasteKeysOfMegabytes(page, url) {
  await fresh(page, url);
  await startProbe(page);
  // Each paste made in the page, so that only the page's own work is timed;
  // after each, the program waits again. In 101 buckets the four keys land
  // apart.
  const pastes = [['101\n', 'k', ' 1\n'], ['', 'm', ' 2\n'], ['', 'n', ' 3\n'], ['', 'j', ' 4\n']];
  for (const [n, [head, byte, tail]] of pastes.entries()) {
    await page.evaluate((before, repeated, after) =>
      setTimeout(() => terminal.paste(before + repeated.repeat(8 << 20) + after), 0), head, byte, tail);
    await page.waitForFunction((count) => run.reading && (run.sent.match(/\n/g) || []).length === count,
                               { timeout: 120000, polling: 100 }, n + 2);
  }
  const worst = await page.evaluate(() => window.probeWorst);
  // Each key drawn in its bucket, cut, with its whole length, though only
  // its head was parsed.
  const drawn = await page.$$eval('.bucket.stored', (boxes) => boxes.map((box) => box.getAttribute('aria-label')));
  assert.deepEqual(drawn.sort(), pastes.map(([, byte], n) => 'bucket ' + nativeBucket(byte.repeat(8 << 20), 101) + ': ' +
                                                         byte.repeat(64) + ' ... (8,388,608 bytes in all), ' + (n + 1) +
                                                         (n === 3 ? ', just stored' : '')).sort());
  assert.equal(await page.evaluate(() => run.transcriptBytes), 64 << 20);
  await page.click('#stop');
  assert.match(await page.$eval('#cap', (node) => node.textContent), /holds the first 67,108,864 bytes/);
  const input = pastes.map(([head, byte, tail]) => head + byte.repeat(8 << 20) + tail).join('');
  const expected = nativeOutputEnded(input).subarray(0, 64 << 20);
  assert.deepEqual(await transcriptDigest(page), [64 << 20, sha256(expected)]);
  return worst;
}

// Without its module the page says so in one line.
async function missingModule(page, url) {
  missing.add('quorvale.wasm');
  try {
    await page.goto(url);
    const status = await waitForStatus(page);
    assert.match(status, /^Quorvale could not (run|be loaded): /);
  } finally {
    missing.clear();
  }
}

// A file of the page missing or not the page's, and a worker or module
// that fails while the program runs: each named in one plain line.
async function failuresNamed(page, url) {
  const after = (code) => (bytes) => Buffer.concat([bytes, Buffer.from('\n' + code + '\n')]);
  const cases = [
    { missing: 'xterm.js', status: /^Quorvale could not start: xterm\.js, its console, did not load\.$/ },
    { missing: 'page.js', status: /^Quorvale is starting\. If this line stays, a file of the page\s+did not load/ },
    { missing: 'worker.js', status: /^Quorvale could not be loaded: worker\.js is missing\.$/ },
    { change: 'quorvale.wasm', to: () => Buffer.from('not the module'), status: /^Quorvale could not run: the program was aborted: / },
    { change: 'worker.js', to: after("setTimeout(() => { throw new Error('a test fault'); }, 1000);"),
      status: /^Quorvale stopped: .*a test fault\.$/ },
    { change: 'worker.js', to: after('setTimeout(() => self.close(), 1000);'),
      status: /^Quorvale stopped: its worker ended before the run did\.$/ },
    { change: 'worker.js', to: after("setTimeout(() => abort('a test abort'), 1000);"),
      status: /^Quorvale stopped: the program was aborted: .*a test abort/ },
  ];
  for (const each of cases) {
    if (each.missing) {
      missing.add(each.missing);
    } else {
      changed.set(each.change, each.to);
    }
    try {
      await page.goto(url);
      await new Promise((resolve) => setTimeout(resolve, each.change === 'worker.js' ? 2500 : 1500));
      const status = await page.$eval('#status', (node) => node.textContent);
      assert.match(status, each.status, JSON.stringify(each.missing || each.change));
    } finally {
      missing.clear();
      changed.clear();
    }
  }
}

// The page's Content-Security-Policy is in force: a dialogue to its
// collision breaks none of it, and a script put into the page does not run.
async function ownPolicy(page, url) {
  await fresh(page, url);
  assert.match(await page.$eval('meta[http-equiv="Content-Security-Policy"]', (meta) => meta.content),
               /^default-src 'none'; script-src /);
  await page.evaluate((text) => terminal.paste(text), '10\ncat 1\ntac 2\n');
  assert.equal(await waitForStatus(page), 'The run ended with exit status 0.');
  assert.deepEqual(await page.evaluate(() => window.policyBreaches), []);
  const ran = await page.evaluate(() => new Promise((resolve) => {
    const script = document.createElement('script');
    script.textContent = 'window.scriptPutIn = true;';
    document.body.appendChild(script);
    setTimeout(() => resolve(window.scriptPutIn === true), 100);
  }));
  assert.equal(ran, false, 'a script put into the page ran');
  assert.deepEqual(await page.evaluate(() => window.policyBreaches.map((breach) => breach.split(' ')[0])),
                   ['script-src-elem']);
  await page.evaluate(() => { window.policyBreaches = []; });
}

// Ctrl-D at each prompt ends the run as the README says.
async function endsOfInput(page, url) {
  const cases = [
    { typed: [], status: 1, error: 'quorvale: the number of buckets must be a whole number from 1 to 2147483647\n' },
    { typed: ['10'], status: 0, error: '' },
    { typed: ['10', 'cat', '1'], status: 0, error: '', last: 'Table load factor = 0.1', collision: 'cat collides with cat',
      ended: 'Input ended, so no new key was read: the program took the last key, cat, again, and its bucket is taken by that key itself.' },
    { typed: ['10', 'cat'], status: 0, error: '', last: 'Table load factor = 0.1', stored: 'bucket 5: cat, 0',
      collision: 'cat collides with cat' },
  ];
  for (const each of cases) {
    await fresh(page, url);
    const input = each.typed.join('\n') + (each.typed.length ? '\n' : '');
    for (const line of each.typed) {
      await typeLine(page, line);
      await page.waitForFunction(() => true);
    }
    await new Promise((resolve) => setTimeout(resolve, 300));
    await pressCtrlD(page);
    const status = await waitForStatus(page);
    assert.equal(status, 'The run ended with exit status ' + each.status + '.', JSON.stringify(each));
    assert.equal(await page.$eval('#errors', (node) => node.textContent), each.error);
    const transcript = await page.evaluate(async () => Array.from(new Uint8Array(await new Blob(run.transcript).arrayBuffer())));
    assert.deepEqual(Buffer.from(transcript), nativeOutputEnded(input), JSON.stringify(each));
    const screen = await screenText(page);
    if (each.last) {
      assert.ok(screen.endsWith(each.last), JSON.stringify(each) + ' shows:\n' + screen);
    }
    if (each.collision) {
      assert.ok(screen.includes('\nAbort - ' + each.collision + '\n'), JSON.stringify(each) + ' shows:\n' + screen);
    }
    if (each.ended) {
      const shown = await workingShown(page);
      assert.equal(shown[shown.length - 1], each.ended, JSON.stringify(each));
    }
    if (each.stored) {
      assert.ok((await page.$$eval('.bucket', (all) => all.map((box) => box.getAttribute('aria-label')))).some((label) => label.startsWith(each.stored)));
    }
  }
}

function nativeOutputEnded(input) {
  try {
    return nativeOutput(input);
  } catch (failure) {
    return failure.stdout; // status 1
  }
}

// A table of 2,000,000 buckets: its listing is 23 MB a line. The page must
// answer a probe within 100 ms throughout, show the line cut, reach the
// next prompt, and keep the transcript byte for byte.
async function largeTable(page, url) {
  await answersWithin(100, '2,000,000 buckets', streamLargeTable, page, url);
}

async function streamLargeTable(page, url) {
  await fresh(page, url);
  await startProbe(page);
  await typeLine(page, '2000000');
  await waitForPrompt(page, keyPrompt);
  await typeLine(page, 'm');
  await waitForPrompt(page, 'Enter an integer value word go with m: ');
  await typeLine(page, '1');
  await waitForPrompt(page, keyPrompt, 120);
  const worst = await page.evaluate(() => window.probeWorst);
  const screen = await screenText(page);
  assert.match(screen, /\.\.\. 22,884,\d{3} bytes not shown/);
  assert.equal(await page.$eval('#summary', (node) => node.textContent),
               '2,000,000 buckets, 1 pair stored, load factor 5e-07; ' +
               squaresModulo(2000000).toLocaleString('en') + ' of the buckets can be chosen by the hash.');
  assert.deepEqual(await page.$$eval('#pairs li', (items) => items.map((item) => item.getAttribute('aria-label'))),
                   ['bucket ' + nativeBucket('m', 2000000) + ': m, 1, just stored']);
  await pressCtrlD(page);
  assert.equal(await waitForStatus(page), 'The run ended with exit status 0.');
  const native = nativeOutput('2000000\nm\n1\n');
  assert.deepEqual(await transcriptDigest(page), [native.length, sha256(native)]);
  return worst;
}

// The first listing of 20,000,003 buckets (229 MB): from the value's Enter
// to the next prompt the page takes at most 1.25 times what the module
// takes under Node.js for the whole run through a pipe, with no pause of
// 100 ms (and, in Chromium, no long task); medians of three rounds each, in
// turns, tried again up to three times where the machine is busy. The
// page's worker writes while its page reads, and needs two processors to
// itself: on two idle ones the ratio was 0.6 to 1.0, beside a busy loop
// 1.5 in Chromium. Where fewer than four are given and the load average
// is theirs or more (CI's, beside the whole run), the ratio is reported and
// not held; the pauses are held everywhere.
async function largestListing(page, url) {
  const processors = os.availableParallelism ? os.availableParallelism() : os.cpus().length;
  const busy = processors < 4 && os.loadavg()[0] >= processors;
  const module = path.join(pageFolder, 'quorvale.js');
  const input = '20000003\nm 1\n';
  let figures = '';
  for (let attempt = 0; attempt < 3; ++attempt) {
    const paged = [];
    const noded = [];
    let worst = 0;
    let longTasks = 0;
    for (let round = 0; round < 3; ++round) {
      const started = process.hrtime.bigint();
      const ran = childProcess.spawnSync('sh', ['-c', 'node "$1" | cat >/dev/null', 'sh', module], { input });
      noded.push(Number(process.hrtime.bigint() - started) / 1e6);
      assert.equal(ran.status, 0, 'the module under Node.js: ' + ran.stderr);
      await fresh(page, url);
      await page.evaluate((text) => terminal.paste(text), '20000003\nm\n');
      await waitForPrompt(page, 'Enter an integer value word go with m: ');
      await startProbe(page);
      await page.evaluate(() => {
        window.longTasks = 0;
        if (PerformanceObserver.supportedEntryTypes.includes('longtask')) {
          new PerformanceObserver((list) => { window.longTasks += list.getEntries().length; })
              .observe({ type: 'longtask' });
        }
        window.enteredAt = performance.now();
        terminal.paste('1\n');
      });
      await waitForPrompt(page, keyPrompt, 120);
      paged.push(await page.evaluate(() => performance.now() - window.enteredAt));
      worst = Math.max(worst, await page.evaluate(() => window.probeWorst));
      longTasks += await page.evaluate(() => window.longTasks);
    }
    const median = (values) => [...values].sort((a, b) => a - b)[1];
    const ratio = median(paged) / median(noded);
    figures += (figures ? '; then ' : '') + median(paged).toFixed(0) + ' ms in the page, ' +
               median(noded).toFixed(0) + ' ms under Node.js through a pipe: ' + ratio.toFixed(2) +
               ', the longest pause ' + worst.toFixed(0) + ' ms, ' + longTasks + ' long tasks';
    if ((ratio <= 1.25 || busy) && worst < 100 && longTasks === 0) {
      console.log('20,000,003 buckets: ' + figures +
                  (ratio > 1.25 ? ' (the ratio not held: ' + processors + ' processors, load average ' +
                                  os.loadavg()[0].toFixed(1) + ')' : ''));
      return;
    }
  }
  assert.fail('20,000,003 buckets: ' + figures);
}

// How many buckets (sum + 3) squared modulo M can be, counted one by one.
function squaresModulo(M) {
  const seen = new Uint8Array(M);
  for (let root = 0n; root < BigInt(M); ++root) {
    seen[Number((root * root) % BigInt(M))] = 1;
  }
  return seen.reduce((count, mark) => count + mark, 0);
}

function nativeBucket(key, M) {
  const sum = [...Buffer.from(key)].reduce((total, byte) => total + (byte > 127 ? byte - 256 : byte), 0);
  return Number((BigInt(sum + 3) ** 2n) % BigInt(M));
}

// Runs each [name, check] on the page at `url`, saying how each went: true
// where every one held.
async function runChecks(page, url, checks, passed, failedAs) {
  let held = true;
  for (const [name, check] of checks) {
    if (!name.includes(process.env.QUORVALE_PAGE_CHECK || '')) {
      continue; // a developer's choice of one check, by a part of its name
    }
    try {
      await check(page, url);
      assert.deepEqual(await page.evaluate(() => window.policyBreaches), [], 'the page broke its own policy');
      console.log(passed + name);
    } catch (error) {
      held = false;
      console.log(failedAs + name + '\n' + (error.stack || error));
    }
  }
  return held;
}

async function main() {
  const server = await serve();
  const url = 'http://127.0.0.1:' + server.address().port + '/';
  const args = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
                '--disable-background-networking', '--disable-component-update', '--disable-sync'];
  if (process.getuid && process.getuid() === 0) {
    args.push('--no-sandbox'); // Chromium will not start as root without it
  }
  const profile = fs.mkdtempSync(path.join(require('node:os').tmpdir(), 'quorvale-browser-'));
  const browser = await puppeteer.launch(firefox
      ? { browser: 'firefox', executablePath: browserPath,
          headless: true, userDataDir: profile }
      : { executablePath: browserPath, args, userDataDir: profile });
  let failed = false;
  try {
    const page = await browser.newPage();
    await watch(page);
    const requests = [];
    page.on('request', (request) => requests.push(request.url()));
    const folderChecks = [['the worked dialogue', workedDialogue],
                          ['Ctrl-D at each prompt', endsOfInput],
                          ['a pasted dialogue', pastedDialogue],
                          ['a pasted key of a megabyte, then Stop', pastedLongKeyAndStop],
                          ['pasted keys of 8 MiB', pastedKeysOfMegabytes],
                          ['2,000,000 buckets', largeTable],
                          ['20,000,003 buckets, as fast as under Node.js', largestListing],
                          ['a module that cannot be loaded', missingModule],
                          ['failures of the page named', failuresNamed],
                          ['accessible', accessible],
                          ['a link to the dialogue, Next, and the input saved', sharedDialogue],
                          ['why keys collide', collisionReasons],
                          ['text that arrives without a key press', textWithoutKeys],
                          ['keys of UTF-8 text', keysAsText],
                          ['keys that hold control characters', controlsInKeys],
                          ['on a phone, and at 200%', onAPhone],
                          ['its Content-Security-Policy', ownPolicy]];
    failed = !(await runChecks(page, url, folderChecks, 'ok: ', 'FAILED: ')) || failed;
    // The single file from disk: nothing else is asked for, the page's own
    // folder included.
    const fileUrl = pageFile ? 'file://' + path.resolve(pageFile) : null;
    if (fileUrl) {
      const fileChecks = [['the worked dialogue', workedDialogue], ['Ctrl-D at each prompt', endsOfInput],
                          ['a pasted dialogue', pastedDialogue], ['its Content-Security-Policy', ownPolicy]];
      failed = !(await runChecks(page, fileUrl, fileChecks, 'ok, the page as one file, opened from disk: ',
                                 'FAILED, the page as one file, opened from disk: ')) || failed;
    }
    // The page's own folder, or the one file; data: and blob: URLs are made
    // in the page.
    const elsewhere = requests.filter((request) => !request.startsWith(url) &&
                                                   request !== fileUrl &&
                                                   !/^(blob|data):/.test(request));
    if (elsewhere.length > 0) {
      failed = true;
      console.log('FAILED: requests beyond the page folder: ' + elsewhere.join(', '));
    }
  } finally {
    await browser.close();
    server.close();
    fs.rmSync(profile, { recursive: true, force: true });
  }
  process.exit(failed ? 1 : 0);
}

main();
