'use strict';
// The terminal prompt reads keys in raw mode: bytes that are not UTF-8 fail
// the answer instead of turning into U+FFFD, and an echoed prompt shows keys.
const test = require('node:test');
const assert = require('node:assert/strict');
const { EventEmitter } = require('node:events');
const { HiddenInput } = require('../../lib/cli/hidden-input');

function terminal() {
  const input = Object.assign(new EventEmitter(), { setRawMode() {}, resume() {}, pause() {} });
  const written = [];
  const output = { write: (text) => { written.push(text); return true; } };
  return { input, output, written, type: (bytes) => input.emit('data', Buffer.from(bytes)) };
}

test('an answer holding bytes that are not UTF-8 is refused; the next answer reads again', async () => {
  const { input, output, type } = terminal();
  const reader = new HiddenInput(input, output, () => assert.fail('interrupted'));
  const first = reader.read('Passphrase: ');
  type([0x70, 0xff, 0x71, 0x0d]);
  await assert.rejects(first, { code: 'not_utf8' });
  const second = reader.read('Passphrase: ');
  // A character split across two chunks is still one character.
  type([0x63, 0x61, 0x66, 0xc3]);
  type([0xa9, 0x0d]);
  assert.equal(await second, 'café');
  reader.close();
});

test('a prompt with echo shows the keys typed and their erasure; a hidden one shows nothing', async () => {
  const { input, output, written, type } = terminal();
  const reader = new HiddenInput(input, output, () => {});
  const hidden = reader.read('Passphrase: ');
  type('secret\r');
  assert.equal(await hidden, 'secret');
  assert.doesNotMatch(written.join(''), /secret/);
  const shown = reader.read('Notes: ', { echo: true });
  type('nox\x7fte\r');
  assert.equal(await shown, 'note');
  assert.match(written.join(''), /Notes: nox\x08 \x08te\n$/);
  reader.close();
});

test('a long line arriving in many chunks is joined once: the bytes copied grow with its length, not its square', async () => {
  const { PassThrough } = require('node:stream');
  const { LineReader } = require('../../lib/cli/line-reader');
  const chunk = Buffer.alloc(1024, 0x61);
  const chunks = 1023; // just below the longest line there may be, 1 MiB
  const concat = Buffer.concat;
  let copied = 0;
  Buffer.concat = (list, ...rest) => { const joined = concat(list, ...rest); copied += joined.length; return joined; };
  try {
    const stream = new PassThrough();
    const reader = new LineReader(stream);
    const line = reader.nextLine();
    for (let i = 0; i < chunks; i += 1) {
      stream.write(chunk);
      await new Promise(setImmediate);
    }
    stream.end('b\nnext\n');
    assert.equal((await line).length, chunks * chunk.length + 1);
    assert.equal(await reader.nextLine(), 'next');
  } finally {
    Buffer.concat = concat;
  }
  assert.ok(copied < 3 * chunks * chunk.length, `${copied} bytes copied for a line of ${chunks * chunk.length}`);
});
