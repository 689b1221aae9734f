'use strict';
// The document an open vault holds between its calls: every answer after
// another process changed the file is the file's, whatever wrote it; and the
// whole list and the search at 10,000 entries.
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');
const { spawnSync } = require('node:child_process');
const { bridge, freshName } = require('./support');
const bridgeVault = require('../../lib/vault');

const rejectsCode = (promise, code) => assert.rejects(promise, (error) => error.code === code);
const passphrase = 'held pass';
const entryData = (name, username, password) =>
  JSON.stringify({ entry_name: name, username, password, notes: `notes of ${name}` });

// Runs body (the text of a function of bridge, bridgeVault, name and
// passphrase) in a process of its own, on the same storage root.
function inAnotherProcess(body, name) {
  const script = `
    const bridge = require(${JSON.stringify(path.join(__dirname, '..', '..'))});
    const bridgeVault = require(${JSON.stringify(path.join(__dirname, '..', '..', 'lib', 'vault'))});
    (${body})(bridge, bridgeVault, ${JSON.stringify(name)}, ${JSON.stringify(passphrase)})
      .then(() => {}, (error) => { console.error(error); process.exitCode = 1; });`;
  const result = spawnSync(process.execPath, ['-e', script], { encoding: 'utf8' });
  assert.equal(result.status, 0, result.stderr);
}

// Every read of a vault, for two names of the database.
async function answers(vault) {
  const historyTimes = async (entryName) => (await vault.history(entryName)).map(({ time, action }) => [time, action]);
  return {
    list: await vault.list(),
    entries: await vault.entries(),
    find: await vault.find('USER'),
    findNotes: await vault.find('notes of', { notes: true }),
    alpha: await vault.get('alpha'),
    added: await vault.get('added'),
    many: await vault.getMany(['added', 'alpha', 'beta', 'nothing']),
    alphaHistory: await historyTimes('alpha'),
    addedHistory: await historyTimes('added'),
  };
}

const writers = [
  ['createEntry', `async (bridge, v, name, pass) => {
    bridge.createEntry(name, pass, ${JSON.stringify(entryData('added', 'user added', 'pw'))}); }`],
  ['editEntry', `async (bridge, v, name, pass) => {
    bridge.editEntry(name, pass, ${JSON.stringify(entryData('alpha', 'user edited', 'new pw'))}); }`],
  ['another vault\'s remove', `async (bridge, bridgeVault, name, pass) => {
    const other = await bridgeVault.open(name, pass); await other.remove('beta'); other.lock(); }`],
  ['another vault\'s add', `async (bridge, bridgeVault, name, pass) => {
    const other = await bridgeVault.open(name, pass);
    await other.add({ name: 'added', username: 'user of another vault', password: 'p' }); other.lock(); }`],
  ['mergeDb', `async (bridge, v, name, pass) => {
    const copy = name + '-copy';
    bridge.createDbFromRemote(copy, bridge.fetchSalt(name), bridge.fetchEncrypted(name));
    bridge.createEntry(copy, pass, ${JSON.stringify(entryData('added', 'user merged', 'pw'))});
    bridge.mergeDb(name, pass, pass, bridge.fetchSalt(copy), bridge.fetchEncrypted(copy)); }`],
  ['createDbFromRemote', `async (bridge, v, name, pass) => {
    const copy = name + '-copy';
    bridge.createDbFromRemote(copy, bridge.fetchSalt(name), bridge.fetchEncrypted(name));
    bridge.editEntry(copy, pass, ${JSON.stringify(entryData('alpha', 'user remote', 'pw'))});
    bridge.createDbFromRemote(name, bridge.fetchSalt(copy), bridge.fetchEncrypted(copy)); }`],
];

test('an open vault answers from the file as another process left it, for every kind of writer', async () => {
  for (const [label, writer] of writers) {
    const name = freshName('held');
    const vault = await bridgeVault.create(name, passphrase);
    await vault.addMany([{ name: 'alpha', username: 'user a', notes: 'notes of alpha' },
      { name: 'beta', username: 'user b', notes: 'notes of beta' }]);
    // Every answer read once, so that the vault holds its document.
    const before = await answers(vault);
    inAnotherProcess(writer, name);
    const after = await answers(vault);
    const fresh = await bridgeVault.open(name, passphrase);
    assert.deepEqual(after, await answers(fresh), label);
    assert.notDeepEqual(after, before, `${label} changed nothing the vault shows`);
    // And a change of this vault starts from the file as it is now.
    await vault.add({ name: 'last', username: 'user last' });
    assert.deepEqual(await fresh.list(), [...after.list, 'last'].sort(), label);
    vault.lock();
    fresh.lock();
  }
});

test('another vault\'s passphrase change locks an open vault at its next call, read or change', async () => {
  for (const call of [(vault) => vault.get('alpha'), (vault) => vault.entries(), (vault) => vault.add({ name: 'x' })]) {
    const name = freshName('held-passphrase');
    const vault = await bridgeVault.create(name, passphrase);
    await vault.add({ name: 'alpha', username: 'user a' });
    assert.equal((await vault.get('alpha')).username, 'user a');
    inAnotherProcess(`async (bridge, bridgeVault, name, pass) => {
      const other = await bridgeVault.open(name, pass); await other.changePassphrase('another'); other.lock(); }`, name);
    await rejectsCode(call(vault), 'vault_locked');
    assert.equal(vault.locked, true);
    assert.equal(JSON.parse(bridge.fetchEntries(name, 'another')).data.length, 1);
  }
});

test('entries() and find() at 10,000 entries: every summary in name order, nothing secret, case ignored', async () => {
  const name = freshName('held-many');
  const vault = await bridgeVault.create(name, passphrase);
  const count = 10_000;
  const imported = Array.from({ length: count }, (_, i) => ({
    name: `site ${String(count - i).padStart(5, '0')}`,
    username: i % 1000 === 0 ? `Rare.User${i}` : `user${i}`,
    password: `Password-${i}`,
    notes: i === 4321 ? 'the Hidden Note' : '',
  }));
  await vault.addMany(imported);
  await vault.edit('site 00007', { username: 'edited user' });

  const entries = await vault.entries();
  assert.equal(entries.length, count);
  assert.deepEqual(entries.map((entry) => entry.name), await vault.list());
  const byName = new Map(imported.map((entry) => [entry.name, entry]));
  for (const entry of entries) {
    assert.deepEqual(Object.keys(entry), ['name', 'username', 'changed', 'urls', 'tags']);
    const expected = entry.name === 'site 00007' ? 'edited user' : byName.get(entry.name).username;
    assert.equal(entry.username, expected);
    assert.match(entry.changed, /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{6}Z$/);
  }
  // changed is the time of the newest log record.
  for (const probe of ['site 00007', 'site 05000', 'site 10000']) {
    const history = await vault.history(probe);
    const newest = history.map(({ time }) => time).sort().at(-1);
    assert.equal(entries.find((entry) => entry.name === probe).changed, newest, probe);
  }
  const edited = entries.find((entry) => entry.name === 'site 00007').changed;
  assert.ok(edited > entries.find((entry) => entry.name === 'site 00008').changed);

  // Usernames, any case; notes only when asked; passwords never.
  const rare = await vault.find('rare.USER');
  assert.deepEqual(rare.map(({ username }) => username).sort(),
    imported.filter((entry) => entry.username.startsWith('Rare')).map(({ username }) => username).sort());
  assert.deepEqual(rare[0], entries.find((entry) => entry.name === rare[0].name));
  assert.deepEqual(await vault.find('SITE 0012'), entries.filter((entry) => entry.name.startsWith('site 0012')));
  assert.deepEqual(await vault.find('hidden note'), []);
  assert.deepEqual((await vault.find('hidden note', { notes: true })).map(({ name }) => name), [imported[4321].name]);
  assert.deepEqual(await vault.find('Password-12', { notes: true }), []);
  assert.equal((await vault.find('')).length, count);
  await assert.rejects(vault.find('x', { notes: 'yes' }), TypeError);
  await assert.rejects(vault.find(7), TypeError);
  vault.lock();
  await rejectsCode(vault.entries(), 'vault_locked');
});

test('getMany answers get() of each name in one call: in order, null for a missing name, at 10,000 entries', async () => {
  const name = freshName('held-get-many');
  const vault = await bridgeVault.create(name, passphrase);
  const count = 10_000;
  // Names beyond ASCII and beyond the Basic Multilingual Plane, so that the packed answer's lengths are UTF-16 ones.
  const imported = Array.from({ length: count }, (_, i) => ({
    name: i % 1000 === 1 ? `sité ${i} 🔑` : `site ${i}`,
    username: `user${i}`,
    password: `Pässword-${i}, "quoted"`,
    notes: i % 3 ? `note ${i}\nsecond line` : '',
  }));
  await vault.addMany(imported);
  await vault.edit('site 7', { password: 'edited' });
  const expected = (entry) => ({ urls: [], otp: '', tags: [], fields: [], ...entry,
    ...(entry.name === 'site 7' ? { password: 'edited' } : {}) });

  // Every entry, in the order asked (reversed, not the name order).
  const names = imported.map((entry) => entry.name).reverse();
  const all = await vault.getMany(names);
  assert.equal(all.length, count);
  assert.deepEqual(all, imported.slice().reverse().map(expected));
  for (const probe of ['site 7', imported[1].name, 'site 9999']) {
    assert.deepEqual(all[names.indexOf(probe)], await vault.get(probe), probe);
  }

  // Missing names, a name given twice, names that differ from one only in case or a trailing space.
  const asked = ['missing', 'site 7', 'site 12', 'site 7', 'SITE 12', 'site 12 ', '', imported[1].name];
  assert.deepEqual(await vault.getMany(asked), await Promise.all(asked.map((entryName) => vault.get(entryName))));
  assert.deepEqual((await vault.getMany(asked)).map((entry) => entry && entry.name),
    [null, 'site 7', 'site 12', 'site 7', null, null, null, imported[1].name]);
  assert.deepEqual(await vault.getMany([]), []);
  assert.deepEqual(await vault.getMany(['gone', 'also gone']), [null, null]);

  // A removal shows at once.
  await vault.remove('site 12');
  assert.deepEqual((await vault.getMany(['site 12', 'site 13'])).map((entry) => entry && entry.name), [null, 'site 13']);

  for (const bad of [undefined, 'site 7', { 0: 'site 7' }, ['site 7', 7], [null]]) {
    await assert.rejects(vault.getMany(bad), TypeError, String(bad));
  }
  vault.lock();
  await rejectsCode(vault.getMany(['site 7']), 'vault_locked');
});
