'use strict';
// Deletes, renames and restores between two devices, each with a storage
// root of its own: what a vault changes on one device reaches the other
// through one merge each way, and the 14 functions there read every result.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { bridge, freshName, underWine, ownStorageRoot } = require('./support');
const bridgeVault = require('../../lib/vault');

const passphrase = 'shared passphrase';

// Every device's root, removed once when the test file ends.
const roots = [];
process.on('exit', () => { for (const root of roots) fs.rmSync(root, { recursive: true, force: true }); });

// A device: a storage root of its own. Vaults keep the root they were opened
// under; the 14 functions read it from the environment on every call. Under
// Wine the root follows the logon name (support.js), WINEUSERNAME.
function device(label) {
  const logon = `bridge-device-${label}-${process.pid}`;
  const root = underWine ? path.join('C:\\Users', logon, 'AppData', 'Local')
    : fs.mkdtempSync(path.join(os.tmpdir(), `bridge-device-${label}-`));
  roots.push(underWine ? path.join('C:\\Users', logon) : root);
  const [variable, value] = underWine ? ['WINEUSERNAME', logon] : ['XDG_DATA_HOME', root];
  return {
    root,
    on(work) {
      const before = process.env[variable];
      process.env[variable] = value;
      try {
        return work();
      } finally {
        process.env[variable] = before;
      }
    },
  };
}

// What the 14 functions on a device read: every entry's name and password.
function readBy14(on, name) {
  return on.on(() => Object.fromEntries(JSON.parse(bridge.fetchEntries(name, passphrase)).data
    .map((entry) => [entry, JSON.parse(bridge.fetchEntry(name, passphrase, entry)).data.properties.password])));
}

// Device A's vault with entries, and device B's first copy of it, open too.
async function twoDevices(entries) {
  const a = device('a');
  const b = device('b');
  const name = freshName('shared');
  const vaultA = await a.on(() => bridgeVault.create(name, passphrase));
  await vaultA.addMany(entries);
  const { salt, content } = await vaultA.exportTexts();
  b.on(() => assert.equal(bridge.createDbFromRemote(name, salt, content), true));
  const vaultB = await b.on(() => bridgeVault.open(name, passphrase));
  return { a, b, name, vaultA, vaultB };
}

// One merge each way: B takes A's copy, then A takes B's merged copy.
async function mergeBothWays(vaultA, vaultB) {
  const fromA = await vaultA.exportTexts();
  const intoB = await vaultB.merge(fromA.salt, fromA.content);
  const fromB = await vaultB.exportTexts();
  const intoA = await vaultA.merge(fromB.salt, fromB.content);
  return { intoB, intoA };
}

const tick = () => new Promise((resolve) => { setTimeout(resolve, 2); });

test('a removal on A reaches B through one merge each way', ownStorageRoot, async () => {
  const { a, b, name, vaultA, vaultB } = await twoDevices([{ name: 'mail', password: 'm' }, { name: 'bank', password: 'b' }]);
  await vaultA.remove('mail');
  const { intoB, intoA } = await mergeBothWays(vaultA, vaultB);
  assert.deepEqual(intoB, { push_pending: false, passphrase_conflict: false, added: [], changed: [],
    removed: ['mail'], conflicts: [], fieldsLost: [] });
  assert.deepEqual([intoA.added, intoA.changed, intoA.removed, intoA.conflicts], [[], [], [], []]);
  assert.deepEqual(await vaultB.list(), ['bank']);
  assert.deepEqual(readBy14(b, name), { bank: 'b' });
  assert.deepEqual(readBy14(a, name), { bank: 'b' });
  assert.deepEqual((await vaultB.history('mail')).map(({ action }) => action), ['ADD', 'REMOVE']);
});

test('an edit on B after the removal on A brings the entry back: the later record wins', ownStorageRoot, async () => {
  const { a, b, name, vaultA, vaultB } = await twoDevices([{ name: 'mail', password: 'old' }]);
  await vaultA.remove('mail');
  await tick();
  await vaultB.edit('mail', { password: 'edited on B' });
  const { intoB, intoA } = await mergeBothWays(vaultA, vaultB);
  // Both sides changed the entry since the logs parted: a conflict, which B's later edit won.
  assert.deepEqual(intoB.conflicts, ['mail']);
  assert.deepEqual(intoB.removed, []);
  assert.deepEqual(intoA.added, ['mail']);
  assert.deepEqual(readBy14(a, name), { mail: 'edited on B' });
  assert.deepEqual(readBy14(b, name), { mail: 'edited on B' });
  assert.deepEqual((await vaultA.history('mail')).map(({ action }) => action), ['ADD', 'REMOVE', 'UPDATE']);

  // The other order: the removal is the later record, and the entry stays removed.
  await vaultA.edit('mail', { password: 'edited on A' });
  await tick();
  await vaultB.remove('mail');
  await mergeBothWays(vaultA, vaultB);
  assert.deepEqual(readBy14(a, name), {});
  assert.deepEqual(readBy14(b, name), {});
});

test('a rename and a restore travel the same way', ownStorageRoot, async () => {
  const { a, b, name, vaultA, vaultB } = await twoDevices([{ name: 'mail', password: 'one' }]);
  await vaultA.rename('mail', 'post');
  await mergeBothWays(vaultA, vaultB);
  assert.deepEqual(readBy14(b, name), { post: 'one' });

  await vaultB.edit('post', { password: 'two' });
  await mergeBothWays(vaultA, vaultB);
  const [first] = await vaultA.history('post');
  await vaultA.restore('post', first.id);
  await mergeBothWays(vaultA, vaultB);
  assert.deepEqual(readBy14(b, name), { post: 'one' });
  assert.deepEqual(readBy14(a, name), { post: 'one' });
  assert.deepEqual(await vaultB.list(), ['post']);
});

test('a passphrase change reaches the other device through its next merge under the new passphrase', ownStorageRoot, async () => {
  const { b, name, vaultA, vaultB } = await twoDevices([{ name: 'mail', password: 'm' }]);
  await vaultA.changePassphrase('new passphrase');
  const fromA = await vaultA.exportTexts();
  // B's vault still has the old passphrase: the copy does not open with it.
  const refused = await vaultB.merge(fromA.salt, fromA.content);
  assert.equal(refused.passphrase_conflict, true);
  const taken = await vaultB.merge(fromA.salt, fromA.content, { remotePassphrase: 'new passphrase' });
  assert.equal(taken.passphrase_conflict, false);
  assert.deepEqual(await vaultB.list(), ['mail']);
  b.on(() => {
    assert.equal(bridge.checkKey(name, 'new passphrase'), true);
    assert.equal(bridge.checkKey(name, passphrase), false);
  });
});

test('a remote copy that opens but holds no database is remote_load_error, and changes nothing', ownStorageRoot, async () => {
  const { b, name, vaultB } = await twoDevices([{ name: 'mail' }]);
  const other = freshName('data');
  const { salt, content } = b.on(() => {
    // Sealed data under the same passphrase that is no database document.
    bridge.writeData(other, passphrase, 'not a database');
    return { salt: bridge.fetchSalt(other), content: bridge.fetchEncrypted(other) };
  });
  const before = fs.readFileSync(path.join(b.root, 'zuvuroridur' + name));
  await assert.rejects(vaultB.merge(salt, content), (error) => error.code === 'remote_load_error');
  assert.deepEqual(fs.readFileSync(path.join(b.root, 'zuvuroridur' + name)), before);
});
