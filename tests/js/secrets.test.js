'use strict';
// Thrown errors name what failed, never the passphrases or texts they were given.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const { bridge, fileOf, freshName } = require('./support');

const passphrase = 'local-passphrase-7f3a';
const remotePassphrase = 'remote-passphrase-91cd';
const plaintext = 'plaintext-that-stays-sealed-4b2e';

function thrown(fn) {
  try {
    fn();
  } catch (error) {
    return error;
  }
  assert.fail('the call did not throw');
}

test('no failure reports a passphrase or a plaintext', () => {
  const local = freshName('local');
  assert.equal(bridge.createDB(local, passphrase), true);
  bridge.createEntry(local, passphrase, JSON.stringify({ entry_name: 'mail', password: plaintext }));
  const remote = freshName('remote');
  assert.equal(bridge.createDB(remote, remotePassphrase), true);
  const salt = bridge.fetchSalt(remote);
  const content = bridge.fetchEncrypted(remote);
  const blocked = freshName('blocked');
  fs.writeFileSync(fileOf(blocked), 'not a directory');

  const failures = {
    'wrong local passphrase': () => bridge.mergeDb(local, plaintext, remotePassphrase, salt, content),
    'missing local file': () => bridge.mergeDb(freshName('missing'), passphrase, remotePassphrase, salt, content),
    'content not base64': () => bridge.mergeDb(local, passphrase, remotePassphrase, salt, `${plaintext}!`),
    'salt not base64': () => bridge.createDbFromRemote(local, `${plaintext}!`, content),
    'unwritable data file': () => bridge.writeData(`${blocked}/child`, passphrase, plaintext),
    'local name under a file': () => bridge.mergeDb(`${blocked}/child`, passphrase, remotePassphrase, salt, content),
  };
  for (const [what, fn] of Object.entries(failures)) {
    const error = thrown(fn);
    assert.equal(typeof error.code, 'string', what);
    const reported = `${error.message} ${error.code} ${error.stack}`;
    for (const secret of [passphrase, remotePassphrase, plaintext]) {
      assert.equal(reported.includes(secret), false, `${what}: ${reported}`);
    }
  }
});
