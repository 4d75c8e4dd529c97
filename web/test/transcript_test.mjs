// The page's reader of the transcript under Node.js's test runner: on every
// transcript case, fed the program's output whole, a byte at a time and in
// odd pieces, it gives the events of the dialogue's model run on the case's
// input; the model's own output is the case's, byte for byte. Then the two
// paths no case takes: a listing of a thousand buckets and a key too long to
// parse.
// Usage: node --test transcript_test.mjs (QUORVALE_TRANSCRIPTS names the
// cases' folder; by default the source's own).
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import test from 'node:test';
import { fileURLToPath } from 'node:url';

import { parsedLineBytes, transcriptReader } from '../transcript.js';
import { modelDialogue } from './dialogue_model.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const folder = process.env.QUORVALE_TRANSCRIPTS || path.join(here, '..', '..', 'tests', 'transcripts');
const file = (name) => path.join(folder, name);

// Each case: its input, and its output, its own or its group's.
const cases = fs.readdirSync(folder).filter((name) => name.endsWith('.in')).map((name) => {
  const base = name.slice(0, -3);
  const own = fs.existsSync(file(base + '.out')) ? base : base.replace(/\.[^.]*$/, '');
  const status = fs.existsSync(file(own + '.status')) ? Number(fs.readFileSync(file(own + '.status'), 'utf8')) : 0;
  return { name: base, input: fs.readFileSync(file(name)), output: fs.readFileSync(file(own + '.out')), status,
           fault: fs.existsSync(file(base + '.fault')) ? fs.readFileSync(file(base + '.fault'), 'utf8').trim() : '' };
});

// The events the reader gives for `output`, taken in pieces of `size` bytes.
function eventsRead(output, size) {
  const events = [];
  const record = (name) => (...values) => events.push([name, ...values]);
  const reader = transcriptReader({ table: record('table'), hashed: record('hashed'), stored: record('stored'),
                                    collided: record('collided'), loadFactor: record('loadFactor') });
  for (let at = 0; at < output.length; at += size) {
    reader.take(output.subarray(at, at + size));
  }
  return events;
}

const pieces = [Infinity, 1, 7, 4096];

test('the model writes what the program wrote, on every case whose reads all succeed', () => {
  let compared = 0;
  for (const each of cases) {
    // A failed read ends the run where the model reads on.
    if (!/^read \d+ EIO/.test(each.fault)) {
      const model = modelDialogue(each.input);
      assert.ok(model.output.equals(each.output), each.name + ': the model wrote\n' + model.output);
      assert.equal(model.status, each.status, each.name);
      ++compared;
    }
  }
  assert.ok(compared > 30, 'only ' + compared + ' cases compared');
});

test('the reader gives the model\'s events on every case, in pieces of any size', () => {
  for (const each of cases) {
    const model = modelDialogue(each.input).events;
    for (const size of pieces) {
      const read = eventsRead(each.output, size);
      // Where a read failed the run ended early: its events are the model's
      // first ones.
      const expected = /^read \d+ EIO/.test(each.fault) ? model.slice(0, read.length) : model;
      assert.deepEqual(read, expected, each.name + ' in pieces of ' + size);
    }
  }
});

test('a listing searched for the new entry: a thousand buckets, high bytes, keys that look like entries', () => {
  // A key holds no blank, so none can hold the ", B<bucket>(" that starts
  // an entry: "B389(:1)", in bucket 64, comes before dog's entry, B389.
  const input = Buffer.from('1001\ncat 1\nB389(:1) -2\ncaţ 3\ndog 4\ntac 5\n');
  const model = modelDialogue(input);
  assert.deepEqual(model.events.map(([name]) => name),
                   ['table', 'hashed', 'stored', 'hashed', 'stored', 'hashed', 'stored', 'hashed', 'stored',
                    'hashed', 'collided', 'loadFactor']);
  for (const size of [...pieces, 3, 13]) {
    assert.deepEqual(eventsRead(model.output, size), model.events, 'in pieces of ' + size);
  }
});

test('a key longer than is parsed: its head with its whole length, and the pairs after it', () => {
  const key = Buffer.alloc(parsedLineBytes + 10, 'k');
  const input = Buffer.concat([Buffer.from('10\n'), key, Buffer.from(' 7\nab 1\n'), key, Buffer.from(' 8\n')]);
  const model = modelDialogue(input);
  // The prompts' line is parsed up to the cap, the prompts first.
  const head = 'k'.repeat(parsedLineBytes - 'Enter a string key word to insert: Enter an integer value word go with '.length);
  const bucket = model.events[1][1];
  const expected = [['table', 10], ['hashed', bucket, head, key.length], ['stored', bucket, head, '7', key.length],
                    model.events[3], model.events[4], ['hashed', bucket, head, key.length],
                    ['collided', head, head], ['loadFactor', '0.2']];
  assert.deepEqual(model.events.map(([name]) => name), expected.map(([name]) => name));
  for (const size of [Infinity, 1 << 20, 65536 + 3]) {
    // Compared as text, so that a failure does not print megabytes.
    const shown = (events) => JSON.stringify(events).replaceAll(head, '<the head>');
    assert.equal(shown(eventsRead(model.output, size)), shown(expected), 'in pieces of ' + size);
  }
});
