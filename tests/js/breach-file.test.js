'use strict';
// The offline breach lookup: a binary search over the byte offsets of a
// Pwned Passwords file, never loading it. Every line of a file is found at
// its place (first and last included) and every hash between lines is
// absent, in LF and CRLF files, with or without a final line break; a file
// out of the layout or out of order is reported as such.
const test = require('node:test');
const assert = require('node:assert/strict');
const crypto = require('node:crypto');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { breachCounts, breachHash } = require('../../lib/audit/breach-file');

const directory = fs.mkdtempSync(path.join(os.tmpdir(), 'breach-file-'));
process.on('exit', () => fs.rmSync(directory, { recursive: true, force: true }));
let files = 0;
function fileOf(text) {
  const file = path.join(directory, `breach-${files += 1}.txt`);
  fs.writeFileSync(file, text);
  return file;
}

const hex = (bytes) => bytes.toString('hex').toUpperCase();
// A hash one above or below another, as 40 hex digits.
const step = (hash, by) => (BigInt(`0x${hash}`) + BigInt(by)).toString(16).toUpperCase().padStart(40, '0');

// count lines of random hashes, sorted, with counts of 1 to many digits.
function sortedLines(count) {
  const hashes = new Set();
  while (hashes.size < count) hashes.add(hex(crypto.randomBytes(20)));
  return [...hashes].sort().map((hash, index) => ({ hash, count: (index * 7919) % 10 ** (1 + (index % 9)) + 1 }));
}

test('the SHA-1 key of a password is its UTF-8 bytes in upper-case hex', () => {
  assert.equal(breachHash('password'), '5BAA61E4C9B93F3F0682250B6CF8331B7EE68FD8');
  assert.equal(breachHash('é'), hex(crypto.createHash('sha1').update(Buffer.from('c3a9', 'hex')).digest()));
});

test('every line is found with its count, and every hash between, before and after them is absent', () => {
  const lines = sortedLines(1500);
  const body = lines.map(({ hash, count }) => `${hash}:${count}`);
  const layouts = [['LF', `${body.join('\n')}\n`], ['CRLF', `${body.join('\r\n')}\r\n`],
    ['no final break', body.join('\r\n')]];
  const present = lines.map(({ hash }) => hash);
  const absent = [step(present[0], -1), step(present.at(-1), 1), '0'.repeat(40), 'F'.repeat(40),
    ...present.slice(1).map((hash) => step(hash, -1)).filter((hash, i) => hash !== present[i])];
  for (const [layout, text] of layouts) {
    const file = fileOf(text);
    assert.deepEqual(breachCounts(file, present), lines.map(({ count }) => count), layout);
    assert.deepEqual(breachCounts(file, absent), absent.map(() => 0), layout);
  }
});

test('files of one and two lines, and an empty one', () => {
  const [a, b] = sortedLines(2);
  const cases = [
    ['', [a.hash], [0]],
    [`${a.hash}:3`, [a.hash, b.hash], [3, 0]],
    [`${a.hash}:3\n`, [step(a.hash, -1), a.hash, step(a.hash, 1)], [0, 3, 0]],
    [`${a.hash}:3\r\n${b.hash}:12\r\n`, [a.hash, b.hash, step(b.hash, 1)], [3, 12, 0]],
  ];
  for (const [text, hashes, counts] of cases) assert.deepEqual(breachCounts(fileOf(text), hashes), counts, JSON.stringify(text));
});

test('a file not in the layout, or out of order, is reported as such', () => {
  const lines = sortedLines(200).map(({ hash, count }) => `${hash}:${count}`);
  const wanted = [lines[0].slice(0, 40), lines[199].slice(0, 40)];
  const failing = [
    ['breach_file_invalid', 'a text file', 'hello\nworld\n'],
    ['breach_file_invalid', 'lower-case hashes', `${lines.join('\n').toLowerCase()}\n`],
    ['breach_file_invalid', 'no counts', `${lines.map((line) => line.slice(0, 40)).join('\n')}\n`],
    ['breach_file_invalid', 'a line too long', `${lines.slice(0, 100).join('\n')}\n${'A'.repeat(300)}\n${lines.slice(100).join('\n')}\n`],
    ['breach_file_unsorted', 'lines in reverse', `${lines.slice().reverse().join('\n')}\n`],
  ];
  for (const [code, what, text] of failing) {
    assert.throws(() => breachCounts(fileOf(text), wanted), (error) => error.code === code, what);
  }
  assert.throws(() => breachCounts(path.join(directory, 'none'), wanted), { code: 'ENOENT' });
});
