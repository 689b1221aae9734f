'use strict';
// Every read of a whole file stops at the read limit (256 MiB): beyond it a
// call fails with file_too_large, and nothing is changed. No save passes it:
// one that would fails with save_too_large and leaves the old file's bytes.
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

// Each kind of writer at the real limit.
const crypto = require('node:crypto');
const path = require('node:path');
const bridgeAsync = require('../../lib/async');
const bridgeVault = require('../../lib/vault');

// Each control character is written as six bytes ("\u0001"), once in the
// entry and once in its log record: 24 MiB of them make a file of about 288 MiB.
const controlCharacters = (mebibytes) => '\u0001'.repeat(mebibytes * 1024 * 1024);

// A file's bytes and what lies beside it of its own (its temporary and lock
// files: "." and its name, then a backslash or, on Windows, DEL), to compare before
// and after a refusal.
function snapshot(name) {
  const file = fileOf(name);
  const base = path.basename(file);
  return {
    digest: crypto.createHash('sha256').update(fs.readFileSync(file)).digest('hex'),
    own: fs.readdirSync(path.dirname(file))
      .filter((sibling) => sibling.startsWith(`.${base}`) && '\\\x7f'.includes(sibling[base.length + 1])).sort(),
  };
}

function withEntry(entryName, notes) {
  const name = freshName('writer');
  assert.equal(bridge.createDB(name, passphrase), true);
  const answer = bridge.createEntry(name, passphrase, JSON.stringify({ entry_name: entryName, notes }));
  assert.equal(JSON.parse(answer).status, 'success', answer);
  return name;
}

const refusedAsTooLarge = (error) => error.code === 'save_too_large' && /would be larger than the 256 MiB/.test(error.message);

test('a createEntry that would pass the read limit is refused', () => {
  const name = withEntry('mail', '');
  const before = snapshot(name);
  const entryData = JSON.stringify({ entry_name: 'notes', notes: controlCharacters(24) });
  assert.throws(() => bridge.createEntry(name, passphrase, entryData), refusedAsTooLarge);
  assert.deepEqual(snapshot(name), before);
  assert.equal(bridge.fetchEntries(name, passphrase), '{"data": ["mail"], "status": "success"}');
});

test("a vault's add that would pass the read limit is refused and the vault goes on", async () => {
  const name = withEntry('mail', '');
  const before = snapshot(name);
  const vault = await bridgeVault.open(name, passphrase);
  await assert.rejects(vault.add({ name: 'notes', notes: controlCharacters(24) }), refusedAsTooLarge);
  assert.deepEqual(snapshot(name), before);
  assert.deepEqual(await vault.list(), ['mail']);
  vault.lock();
});

test('a mergeDb of two copies whose merge would pass the read limit is refused, not answered', async () => {
  // Each about 144 MiB, disjoint: the merge would hold both. Made side by side on the thread pool.
  const [local, remote] = await Promise.all(['local', 'remote'].map(async (entryName) => {
    const name = freshName(entryName);
    assert.equal(await bridgeAsync.createDB(name, passphrase), true);
    const answer = await bridgeAsync.createEntry(name, passphrase,
      JSON.stringify({ entry_name: entryName, notes: controlCharacters(12) }));
    assert.equal(JSON.parse(answer).status, 'success', answer);
    return name;
  }));
  const before = snapshot(local);
  assert.throws(() => bridge.mergeDb(local, passphrase, passphrase, bridge.fetchSalt(remote),
    bridge.fetchEncrypted(remote)), refusedAsTooLarge);
  assert.deepEqual(snapshot(local), before);
});

test('createDbFromRemote, and writeData on the thread pool, of a file one byte beyond the read limit are refused',
  async () => {
    const name = withEntry('mail', '');
    const before = snapshot(name);
    // 23 bytes of magic and salt before the body.
    const body = Buffer.alloc(readLimit - 23 + 1, 1).toString('base64');
    assert.throws(() => bridge.createDbFromRemote(name, bridge.fetchSalt(name), body), refusedAsTooLarge);
    // 63 bytes of magic, salt, nonce and tag around the data.
    await assert.rejects(bridgeAsync.writeData(name, passphrase, 'd'.repeat(readLimit - 63 + 1)), refusedAsTooLarge);
    assert.deepEqual(snapshot(name), before);
    assert.equal(bridge.fetchEntries(name, passphrase), '{"data": ["mail"], "status": "success"}');
  });
