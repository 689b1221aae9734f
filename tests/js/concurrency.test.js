'use strict';
// Calls from several processes at once on one database apply one after the
// other: every entry any of them adds is there at the end.
const test = require('node:test');
const assert = require('node:assert/strict');
const { bridge, freshName } = require('./support');
const { runTogether } = require('./helpers/processes');

const passphrase = 'shared passphrase';

function entryNames(name) {
  const listed = JSON.parse(bridge.fetchEntries(name, passphrase));
  assert.equal(listed.status, 'success');
  return listed.data;
}

function assertAllSucceeded(outcomes) {
  for (const { worker, code, signal } of outcomes) {
    assert.equal(code, 0, `${signal ?? ''} ${worker.describe()}`);
  }
}

// All of expected are listed, and nothing else.
function assertListed(name, expected) {
  const listed = entryNames(name);
  const lost = expected.filter((entry) => !listed.includes(entry));
  assert.deepEqual(listed, [...expected].sort(), `lost ${lost.length} of ${expected.length} entries: ${lost}`);
}

function add(name, entry) {
  assert.equal(JSON.parse(bridge.createEntry(name, passphrase, JSON.stringify(entry))).status, 'success');
}

test('four processes adding 20 entries each to one database keep all 80', async () => {
  const name = freshName('shared');
  assert.equal(bridge.createDB(name, passphrase), true);
  // Some bulk, so that each rewrite takes a while: the window where an unlocked
  // writer would lose the others' entries.
  add(name, { entry_name: 'bulk', notes: 'n'.repeat(256 * 1024) });
  const writers = [0, 1, 2, 3].map((index) => ({
    kind: 'addEntries', name, passphrase, prefix: `writer${index}`, count: 20,
  }));
  // A reader alongside: it never sees anything but a whole database.
  const reader = { kind: 'listRepeatedly', name, passphrase, count: 20 };
  assertAllSucceeded(await runTogether([...writers, reader]));

  const expected = ['bulk'];
  for (const { prefix } of writers) {
    for (let index = 0; index < 20; index += 1) expected.push(`${prefix}-${index}`);
  }
  assertListed(name, expected);
});

test('createEntry racing repeated mergeDb loses no created entry', async () => {
  const name = freshName('merged');
  assert.equal(bridge.createDB(name, passphrase), true);
  add(name, { entry_name: 'shared', notes: 'n'.repeat(256 * 1024) });
  // The remote copy: this database as another device has it, with entries of its own.
  const device = freshName('device');
  assert.equal(bridge.createDbFromRemote(device, bridge.fetchSalt(name), bridge.fetchEncrypted(name)), true);
  const remoteOnly = ['remote-a', 'remote-b', 'remote-c'];
  for (const entry of remoteOnly) add(device, { entry_name: entry });
  const remote = { salt: bridge.fetchSalt(device), content: bridge.fetchEncrypted(device) };

  const creator = { kind: 'addEntries', name, passphrase, prefix: 'local', count: 20 };
  const merger = { kind: 'mergeRepeatedly', name, passphrase, remotePassphrase: passphrase, ...remote, count: 12 };
  assertAllSucceeded(await runTogether([creator, merger]));

  const expected = ['shared', ...remoteOnly];
  for (let index = 0; index < 20; index += 1) expected.push(`local-${index}`);
  assertListed(name, expected);
});
