'use strict';
// Every read of a whole file stops at the read limit (256 MiB): beyond it a
// call fails with file_too_large, and nothing is changed.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const { bridge, fileOf, freshName, throwsCode } = require('./support');

const readLimit = 256 * 1024 * 1024;
const passphrase = 'pass';

// A database whose file grew past the limit: its real bytes, then a sparse tail.
function oversized(extra) {
  const name = freshName('large');
  assert.equal(bridge.createDB(name, passphrase), true);
  fs.truncateSync(fileOf(name), readLimit + extra);
  return name;
}

const readers = {
  fetchEncrypted: (name) => bridge.fetchEncrypted(name),
  readData: (name) => bridge.readData(name, passphrase),
  checkKey: (name) => bridge.checkKey(name, passphrase),
  fetchEntries: (name) => bridge.fetchEntries(name, passphrase),
  createEntry: (name) => bridge.createEntry(name, passphrase, '{"entry_name": "e"}'),
};

test('calls that read a file whole refuse one beyond the read limit with file_too_large', () => {
  const name = oversized(1);
  const before = fs.statSync(fileOf(name));
  for (const [call, read] of Object.entries(readers)) {
    const error = throwsCode(assert, () => read(name), 'file_too_large');
    assert.match(error.message, /larger than the 256 MiB/, call);
  }
  const after = fs.statSync(fileOf(name));
  assert.equal(after.ino, before.ino);
  assert.equal(after.size, before.size);
  // Only the header is read for the salt.
  assert.equal(bridge.fetchSalt(name).length, 24);
});
