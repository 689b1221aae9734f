'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const { bridge, fileOf, freshName, throwsCode, onWindows } = require('./support');

test('writeData and readData round trip a text under its passphrase', () => {
  const name = freshName('data');
  assert.equal(bridge.writeData(name, 'pass', 'hello, world ✓'), true);
  assert.equal(bridge.readData(name, 'pass'), 'hello, world ✓');
  assert.equal(bridge.readData(name, 'other'), '');
});

test('the data file is sealed: magic, salt, nonce and ciphertext, mode 0600', () => {
  const name = freshName('data');
  bridge.writeData(name, 'pass', 'secret text');
  const bytes = fs.readFileSync(fileOf(name));
  assert.equal(bytes.length, 63 + Buffer.byteLength('secret text'));
  assert.equal(bytes.subarray(0, 7).toString('latin1'), 'TPDB001');
  assert.equal(bytes.includes(Buffer.from('secret text')), false);
  if (!onWindows) assert.equal(fs.statSync(fileOf(name)).mode & 0o777, 0o600);  // no file modes there
});

test('every write draws a new salt and nonce', () => {
  const name = freshName('data');
  bridge.writeData(name, 'pass', 'same');
  const first = fs.readFileSync(fileOf(name));
  bridge.writeData(name, 'pass', 'same');
  const second = fs.readFileSync(fileOf(name));
  assert.notDeepEqual(first.subarray(7, 23), second.subarray(7, 23));
  assert.notDeepEqual(first.subarray(23, 47), second.subarray(23, 47));
  assert.equal(bridge.readData(name, 'pass'), 'same');
});

test('empty data leaves a 63-byte file that reads back as ""', () => {
  const name = freshName('data');
  assert.equal(bridge.writeData(name, 'pass', ''), true);
  assert.equal(fs.statSync(fileOf(name)).size, 63);
  assert.equal(bridge.readData(name, 'pass'), '');
});

test('data with a NUL is stored whole and read back up to the NUL', () => {
  const name = freshName('data');
  bridge.writeData(name, 'pass', 'before\0after');
  assert.equal(fs.statSync(fileOf(name)).size, 63 + 12);
  assert.equal(bridge.readData(name, 'pass'), 'before');
});

test('readData of a name never written gives ""', () => {
  assert.equal(bridge.readData(freshName('missing'), 'pass'), '');
  assert.equal(bridge.readData('/no/such/dir/file', 'pass'), '');
});

test('writeData creates missing directories, each with mode 0700', () => {
  const name = `${freshName('tree')}\\team\\shared`;
  assert.equal(bridge.writeData(name, 'p', 'x'), true);
  assert.equal(bridge.readData(name, 'p'), 'x');
  const dir = fileOf(name).replace(/\/shared$/, '');
  if (!onWindows) assert.equal(fs.statSync(dir).mode & 0o777, 0o700);  // no file modes there
});

test('a file too short to hold a sealed body reads as ""', () => {
  const name = freshName('short');
  bridge.writeData(name, 'p', 'x');
  for (const size of [62, 50, 40, 10, 0]) {
    fs.truncateSync(fileOf(name), size);
    assert.equal(bridge.readData(name, 'p'), '', `${size} bytes`);
  }
});

test('readData of a directory gives "", like any file that holds no sealed body', () => {
  const name = freshName('dir');
  fs.mkdirSync(fileOf(name), { recursive: true });
  assert.equal(bridge.readData(name, 'p'), '');
});

test('a failing write is reported and leaves the previous file as it was', () => {
  const name = freshName('blocked');
  bridge.writeData(name, 'p', 'kept');
  const before = fs.readFileSync(fileOf(name));
  // A file where the parent directory should be makes directory creation fail.
  fs.writeFileSync(fileOf(`${name}-parent`), 'not a directory');
  const error = throwsCode(assert, () => bridge.writeData(`${name}-parent/child`, 'p', 'x'), 'ENOTDIR');
  assert.match(error.message, /create_directories/);
  assert.deepEqual(fs.readFileSync(fileOf(name)), before);
});
