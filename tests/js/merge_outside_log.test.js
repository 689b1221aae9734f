'use strict';
// Entries that a document's log does not carry (a log missing or damaged, as
// another client or a damaged copy leaves it) survive the vault's merge with
// the document's own copy and with a copy that lacks them, and its report
// never calls them removed.
const test = require('node:test');
const assert = require('node:assert/strict');
const { bridge, freshName } = require('./support');
const bridgeVault = require('../../lib/vault');

const entries = {
  bank: { name: 'bank', properties: { password: 'b' } },
  mail: { name: 'mail', properties: { password: 'm' } },
};
const documents = {
  'no log': { entries },
  'a log of another type': { entries, log: 'damaged' },
  'a log of other entries': {
    entries,
    log: [
      { action: 'ADD', id: 'r1', parent_id: '', t: '5', entry_name: 'shop', entry: { name: 'shop', properties: {} } },
      { action: 'REMOVE', id: 'r2', parent_id: 'r1', t: '6', entry_name: 'shop', entry: { name: 'shop', properties: {} } },
    ],
  },
};

// The document sealed under "pass", as the texts of a remote copy.
function copyOf(document) {
  const name = freshName('copy');
  assert.equal(bridge.writeData(name, 'pass', JSON.stringify(document)), true);
  return { salt: bridge.fetchSalt(name), content: bridge.fetchEncrypted(name) };
}

for (const [what, document] of Object.entries(documents)) {
  test(`the vault's merge keeps entries outside the log: ${what}`, async () => {
    const copy = copyOf(document);
    const name = freshName('outside');
    assert.equal(bridge.createDbFromRemote(name, copy.salt, copy.content), true);
    const vault = await bridgeVault.open(name, 'pass');
    const report = await vault.merge(copy.salt, copy.content);
    assert.deepEqual(report, {
      push_pending: false, passphrase_conflict: false, added: [], changed: [], removed: [], conflicts: [], fieldsLost: [],
    });
    assert.deepEqual(await vault.list(), ['bank', 'mail']);

    // Against a copy that lacks them they stay, to be pushed.
    const empty = freshName('empty');
    assert.equal(bridge.createDB(empty, 'pass'), true);
    const other = await bridgeVault.open(name, 'pass');
    vault.lock();
    const intoEmpty = await other.merge(bridge.fetchSalt(empty), bridge.fetchEncrypted(empty));
    assert.equal(intoEmpty.push_pending, true);
    assert.deepEqual(intoEmpty.removed, []);
    assert.deepEqual(await other.list(), ['bank', 'mail']);
    other.lock();
  });
}
