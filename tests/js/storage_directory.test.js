'use strict';
// A name that denotes the storage directory itself is refused by every call
// that writes, so no save can turn the directory's path into a file; the
// calls that only read keep their answers.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const { bridge, storageBase, freshName, throwsCode, ownStorageRoot } = require('./support');
const bridgeAsync = require('../../lib/async');

const passphrase = 'pass';
const storageNames = ['', '/', '/.', '//'];
// A salt and sealed body that decode well; the name is refused before either is looked at.
const salt = Buffer.alloc(16, 1).toString('base64');
const content = Buffer.alloc(64, 2).toString('base64');

// Every call that writes, with arguments that would otherwise be used.
const writers = (module) => ({
  createDB: (name) => module.createDB(name, passphrase),
  createEntry: (name) => module.createEntry(name, passphrase, '{"entry_name": "e"}'),
  editEntry: (name) => module.editEntry(name, passphrase, '{"entry_name": "e"}'),
  mergeDb: (name) => module.mergeDb(name, passphrase, passphrase, salt, content),
  createDbFromRemote: (name) => module.createDbFromRemote(name, salt, content),
  writeData: (name) => module.writeData(name, passphrase, 'x'),
});

test('every call that writes refuses a name of the storage directory, in both modules', ownStorageRoot, async () => {
  for (const exists of [false, true]) {
    if (exists) assert.equal(bridge.createDB(freshName(), passphrase), true);
    for (const [call, save] of Object.entries(writers(bridge))) {
      for (const name of storageNames) {
        const error = throwsCode(assert, () => save(name), 'invalid_name');
        assert.ok(error.message.includes(`"${name}" denotes the storage directory`), `${call}: ${error.message}`);
      }
    }
    for (const [call, save] of Object.entries(writers(bridgeAsync))) {
      for (const name of storageNames) {
        await assert.rejects(save(name), (error) => error.code === 'invalid_name', call);
      }
    }
    assert.equal(fs.existsSync(storageBase), exists);
    if (exists) assert.ok(fs.statSync(storageBase).isDirectory());
    assert.equal(bridge.databaseExists(''), exists);
  }
  // The saves of other names still work.
  const name = freshName();
  assert.equal(bridge.createDB(name, passphrase), true);
  assert.equal(JSON.parse(bridge.createEntry(name, passphrase, '{"entry_name": "e"}')).status, 'success');
});

test('the readers answer for the storage directory as before', () => {
  assert.equal(bridge.createDB(freshName(), passphrase), true);
  assert.equal(bridge.databaseExists(''), true);
  assert.equal(bridge.checkKey('', passphrase), false);
  assert.equal(bridge.fetchSalt(''), '');
  assert.equal(bridge.readData('', passphrase), '');
  assert.equal(JSON.parse(bridge.fetchEntries('', passphrase)).status, 'error');
  throwsCode(assert, () => bridge.fetchEncrypted(''), 'EISDIR');
});
