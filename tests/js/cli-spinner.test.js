'use strict';
// The spinner turns only on a terminal and always stops, whatever the work does.
const test = require('node:test');
const assert = require('node:assert/strict');
const { spinnerFor } = require('../../lib/cli/spinner');

// A stand-in for standard error that records what is written to it.
function stream(isTTY) {
  const written = [];
  return {
    isTTY,
    columns: 80,
    written,
    write(text) { written.push(String(text)); return true; },
    cursorTo() { written.push('<cursorTo>'); return true; },
    clearLine() { written.push('<clearLine>'); return true; },
    moveCursor() { written.push('<moveCursor>'); return true; },
  };
}

const slow = (value, ms) => new Promise((resolve) => { setTimeout(() => resolve(value), ms); });

test('no spinner on a pipe or a dumb terminal: nothing is written, the result passes through', async () => {
  for (const [isTTY, env] of [[false, {}], [true, { TERM: 'dumb' }]]) {
    const stderr = stream(isTTY);
    assert.equal(await spinnerFor(stderr, env)('Opening', slow(42, 5)), 42);
    assert.deepEqual(stderr.written, []);
  }
});

test('on a terminal the spinner shows its text while the work runs, then clears its line', async () => {
  const stderr = stream(true);
  const during = spinnerFor(stderr, { TERM: 'xterm', NO_COLOR: '1' });
  assert.equal(await during('Opening personal', slow('done', 250)), 'done');
  const frames = stderr.written.filter((text) => text.includes('Opening personal'));
  assert.ok(frames.length >= 2, `the spinner turned ${frames.length} times`);
  assert.ok(frames.every((frame) => !/\x1b\[3\dm/.test(frame)), 'coloured despite NO_COLOR');
  assert.deepEqual(stderr.written.slice(-2), ['<clearLine>', '<cursorTo>'], 'the spinner left its line behind');

  const failing = stream(true);
  await assert.rejects(spinnerFor(failing, {})('Opening', Promise.reject(new Error('wrong'))), /wrong/);
  assert.deepEqual(failing.written.slice(-2), ['<clearLine>', '<cursorTo>']);
});

test('Ctrl-C while the spinner turns clears its line before the client exits with 130', () => {
  // In a child process, since the interrupt ends the process it happens in.
  const { spawnSync } = require('node:child_process');
  const script = `
    const fs = require('node:fs');
    const { spinnerFor } = require(${JSON.stringify(require.resolve('../../lib/cli/spinner'))});
    const record = (text) => { fs.writeSync(1, JSON.stringify(text) + '\\n'); return true; };
    const stream = { isTTY: true, columns: 80, write: record, cursorTo: () => record('<cursorTo>'),
      clearLine: () => record('<clearLine>'), moveCursor: () => record('<moveCursor>') };
    spinnerFor(stream, { TERM: 'xterm' })('Opening personal', new Promise(() => {}));
    setTimeout(() => process.kill(process.pid, 'SIGINT'), 300);
    setTimeout(() => {}, 10000);
  `;
  const result = spawnSync(process.execPath, ['-e', script], { encoding: 'utf8' });
  assert.equal(result.status, 130, result.stderr);
  const written = result.stdout.trim().split('\n').map((line) => JSON.parse(line));
  assert.ok(written.some((text) => text.includes('Opening personal')), 'the spinner never turned');
  assert.deepEqual(written.slice(-2), ['<clearLine>', '<cursorTo>'], 'the spinner left its line behind');
});
