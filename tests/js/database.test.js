'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const { bridge, fileOf, freshName, onWindows } = require('./support');

test('createDB makes an empty database that opens with its passphrase only', () => {
  const name = freshName();
  assert.equal(bridge.createDB(name, 'pass'), true);
  assert.equal(bridge.databaseExists(name), true);
  assert.equal(bridge.checkKey(name, 'pass'), true);
  assert.equal(bridge.checkKey(name, 'Pass'), false);
  assert.equal(bridge.readData(name, 'pass'), '{"edited": "0", "entries": {}, "log": [], "name": ""}');
  if (!onWindows) assert.equal(fs.statSync(fileOf(name)).mode & 0o777, 0o600);  // no file modes there
});

test('the empty passphrase works like any other', () => {
  const name = freshName();
  assert.equal(bridge.createDB(name, ''), true);
  assert.equal(bridge.checkKey(name, ''), true);
  assert.equal(bridge.checkKey(name, ' '), false);
});

test('fetchSalt gives the 16 salt bytes behind the magic as base64', () => {
  const name = freshName();
  bridge.createDB(name, 'pass');
  const salt = bridge.fetchSalt(name);
  assert.equal(salt.length, 24);
  assert.ok(salt.endsWith('=='));
  assert.deepEqual(Buffer.from(salt, 'base64'), fs.readFileSync(fileOf(name)).subarray(7, 23));
});

test('createDB over an existing database replaces it with a new salt', () => {
  const name = freshName();
  bridge.createDB(name, 'old');
  bridge.createEntry(name, 'old', '{"entry_name": "x"}');
  const salt = bridge.fetchSalt(name);
  assert.equal(bridge.createDB(name, 'new'), true);
  assert.notEqual(bridge.fetchSalt(name), salt);
  assert.equal(bridge.checkKey(name, 'old'), false);
  assert.equal(bridge.fetchEntries(name, 'new'), '{"data": [], "status": "success"}');
});

test('createDB gives false, and writes nothing, when its directory cannot be made', () => {
  const blocker = freshName('blocker');
  bridge.writeData(blocker, 'p', 'a file where a directory should be');
  assert.equal(bridge.createDB(`${blocker}/db`, 'pass'), false);
  assert.equal(bridge.readData(blocker, 'p'), 'a file where a directory should be');
});

test('names that were never created: no database, no salt, no key', () => {
  const name = freshName('never');
  assert.equal(bridge.databaseExists(name), false);
  assert.equal(bridge.fetchSalt(name), '');
  assert.equal(bridge.checkKey(name, 'pass'), false);
});

test('checkKey takes any JSON text, and refuses short or damaged files', () => {
  const name = freshName('raw');
  bridge.writeData(name, 'pass', '[1,2]');
  assert.equal(bridge.checkKey(name, 'pass'), true);
  bridge.writeData(name, 'pass', 'not json');
  assert.equal(bridge.checkKey(name, 'pass'), false);
  bridge.writeData(name, 'pass', '{"a": 1}');
  const bytes = fs.readFileSync(fileOf(name));
  bytes[bytes.length - 1] ^= 1;
  fs.writeFileSync(fileOf(name), bytes);
  assert.equal(bridge.checkKey(name, 'pass'), false);
  for (const size of [10, 40, 62]) {
    fs.writeFileSync(fileOf(name), bytes.subarray(0, size));
    assert.equal(bridge.checkKey(name, 'pass'), false, `${size} bytes`);
  }
  assert.equal(bridge.fetchSalt(name), bytes.subarray(7, 23).toString('base64'));
  fs.writeFileSync(fileOf(name), bytes.subarray(0, 10));
  assert.equal(bridge.fetchSalt(name), bytes.subarray(7, 10).toString('base64'));
});
