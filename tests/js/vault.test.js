'use strict';
// The client entry point: a window's session on one unlocked vault, the
// checks that run before anything does, the key's lifetimes, and the file
// shared with the 14 functions and with other writers.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { spawnSync } = require('node:child_process');
const v8 = require('node:v8');
const vm = require('node:vm');
const { bridge, fileOf, freshName } = require('./support');
const bridgeAsync = require('../../lib/async');
const bridgeVault = require('../../lib/vault');

const rejectsCode = (promise, code) => assert.rejects(promise, (error) => error.code === code);
const sleep = (ms) => new Promise((resolve) => { setTimeout(resolve, ms); });

test("a window's session: create, add, list, show, find, edit, remove, lock", async () => {
  const name = freshName('session');
  const vault = await bridgeVault.create(name, 'pass');
  assert.equal(vault.name, name);
  await vault.add({ name: 'Mail', username: 'me', password: 's3cret' });
  await vault.add({ name: 'bank' });
  assert.deepEqual(await vault.list(), ['Mail', 'bank']);
  assert.deepEqual(await vault.get('Mail'), { name: 'Mail', username: 'me', password: 's3cret', notes: '',
    urls: [], otp: '', tags: [], fields: [] });
  assert.equal(await vault.get('nothing'), null);
  assert.deepEqual((await vault.find('mAI')).map(({ name }) => name), ['Mail']);
  await vault.edit('Mail', { notes: 'work' });
  assert.deepEqual(await vault.get('Mail'), { name: 'Mail', username: 'me', password: 's3cret', notes: 'work',
    urls: [], otp: '', tags: [], fields: [] });
  await vault.remove('bank');
  assert.equal(vault.locked, false);
  vault.lock();
  assert.equal(vault.locked, true);
  await rejectsCode(vault.list(), 'vault_locked');
  await rejectsCode(vault.add({ name: 'x' }), 'vault_locked');

  // The 14 functions read the result.
  assert.deepEqual(JSON.parse(bridge.fetchEntries(name, 'pass')).data, ['Mail']);
  assert.equal(JSON.parse(bridge.fetchEntry(name, 'pass', 'Mail')).data.properties.notes, 'work');
});

// find() answers what lowering each field and searching it would, whatever the
// text: a query that runs from one field into the next finds nothing, and
// text beyond ASCII (whose lowering may change with its neighbours) as well.
test('find() searches each field on its own, in ASCII and beyond', async () => {
  const byHand = (entries, query, withNotes) => entries.filter((entry) => [entry.name, entry.username,
    ...entry.urls, ...entry.tags, ...(withNotes ? [entry.notes] : [])]
    .some((text) => text.toLowerCase().includes(query.toLowerCase())))
    .map(({ name }) => name).sort();
  const vaults = {
    ascii: [{ name: 'Mail', username: 'Box', notes: 'Work MAIL' }, { name: 'mailbox', username: 'x' },
      { name: 'bank', username: 'ailb', notes: 'ox', urls: ['https://Bank.example', 'https://b.example/x'],
        tags: ['money', 'home'] },
      // Text a JSON answer escapes comes back as it was.
      { name: 'Say "Hi" \\ Tab\t', username: 'q"uote', urls: ['https://x.example/?a="b"\\c'], tags: ['T\u0001G'] }],
    // A final sigma lowers to ς only where no letter follows; İ lowers to two units.
    beyond: [{ name: 'ΟΔΟΣ', username: 'Box' }, { name: 'İx', username: 'ab', notes: 'ΑΣ' },
      { name: 'cd', username: 'ef', notes: 'ﬁle' }, { name: 'ÆRØ Straße', username: 'σ' },
      // The Kelvin sign lowers to an ASCII k; U+2028 ends lines in script source.
      { name: '\u212Aelvin', username: 'line\u2028sep', tags: ['\u212A', 'smile 😀'] }],
  };
  for (const [kind, entries] of Object.entries(vaults)) {
    const vault = await bridgeVault.create(freshName(`find-${kind}`), 'pass');
    await vault.addMany(entries);
    const queries = ['ail', 'AILB', 'mailbox', 'lbox', 'ox', 'xb', 'bo', '', 'οδος', 'ς', 'σ', 'xa', 'i̇x', 'de',
      'ef', 'æRø', 'straße', 'ﬁ', 'zz', 'example\nhttps', 'x\nmoney', 'eyh', 'b.EX', 'ehom', 'home', 'kel', 'k',
      '"hi" \\', '\t', '="b"\\', 't\u0001g', 'e\u2028s', 'e \uD83D'];
    const summaries = new Map((await vault.entries()).map((summary) => [summary.name, summary]));
    assert.equal(summaries.size, entries.length);
    for (const entry of entries) {
      assert.deepEqual(summaries.get(entry.name), { name: entry.name, username: entry.username ?? '',
        changed: summaries.get(entry.name).changed, urls: entry.urls ?? [], tags: entry.tags ?? [] });
    }
    for (const query of queries) {
      for (const notes of [false, true]) {
        const answer = await vault.find(query, { notes });
        for (const summary of answer) assert.deepEqual(summary, summaries.get(summary.name), query);
        assert.deepEqual(answer.map(({ name }) => name).sort(),
          byHand(entries.map((entry) => ({ username: '', notes: '', urls: [], tags: [], ...entry })), query, notes),
          `${kind}: ${query}${notes ? ' in notes too' : ''}`);
      }
    }
    vault.lock();
  }
});

test('failures reject with their codes', async () => {
  const name = freshName('codes');
  bridge.createDB(name, 'pass');
  await rejectsCode(bridgeVault.open(name, 'wrong'), 'wrong_passphrase');
  await rejectsCode(bridgeVault.open(freshName('missing'), 'pass'), 'ENOENT');
  await rejectsCode(bridgeVault.open('/../out', 'pass'), 'invalid_name');
  await rejectsCode(bridgeVault.create(name, 'pass'), 'database_already_exists');
  const vault = await bridgeVault.open(name, 'pass');
  await vault.add({ name: 'mail' });
  await vault.add({ name: 'bank' });
  const before = fs.readFileSync(fileOf(name));
  const cases = [
    [() => vault.add({ name: 'mail' }), 'entry_already_exists'],
    [() => vault.edit('nope', { password: 'x' }), 'entry_does_not_exist'],
    [() => vault.remove('nope'), 'entry_does_not_exist'],
    [() => vault.rename('mail', 'bank'), 'entry_already_exists'],
    [() => vault.restore('mail', '00'), 'version_not_found'],
    [() => vault.addMany([{ name: 'new' }, { name: 'bank' }]), 'entry_already_exists'],
    [() => vault.merge('c2FsdA==', 'AAAA'), 'invalid_sealed_data'],
    [() => vault.merge('c2FsdA==', '%'), 'base64_decode_error'],
    // Lone surrogates would reach the vault as U+FFFD: refused like the 14 functions refuse them.
    [() => vault.add({ name: 'x', password: 'p\uD800' }), 'invalid_text'],
    [() => vault.get('\uDC00'), 'invalid_text'],
    [() => vault.changePassphrase('pass\uD800'), 'invalid_text'],
    [() => bridgeVault.open(name, 'pass\uDBFF'), 'invalid_text'],
  ];
  for (const [call, code] of cases) await rejectsCode(call(), code);
  assert.deepEqual(fs.readFileSync(fileOf(name)), before);
});

test('bad arguments reject with TypeErrors before anything runs', async () => {
  const name = freshName('arguments');
  const vault = await bridgeVault.create(name, 'pass');
  await vault.add({ name: 'mail' });
  const before = fs.readFileSync(fileOf(name));
  const cases = [
    () => bridgeVault.open(1, 'pass'),
    () => bridgeVault.open(name),
    () => bridgeVault.create(name, 'pass', 'options'),
    () => vault.get(),
    () => vault.find(/mail/),
    () => vault.add('mail'),
    () => vault.add({ username: 'me' }),
    () => vault.add({ name: 'x', password: 3 }),
    () => vault.edit('mail'),
    () => vault.edit('mail', { name: 'other' }),
    () => vault.rename('mail'),
    () => vault.history(null),
    () => vault.restore('mail', 7),
    () => vault.addMany({ name: 'a' }),
    () => vault.addMany([{ name: 'a' }, { name: 2 }]),
    () => vault.addMany([], { existing: 'replace' }),
    () => vault.changePassphrase(),
    () => vault.merge('salt'),
    () => vault.merge('salt', 'content', { remotePassphrase: 5 }),
  ];
  for (const call of cases) {
    const answer = call();
    assert.ok(answer instanceof Promise);
    await assert.rejects(answer, TypeError, call.toString());
  }
  for (const options of [{ idleTimeout: 0 }, { maxAge: -1 }, { idleTimeout: 1.5 }, { maxAge: 2 ** 31 }]) {
    await assert.rejects(bridgeVault.open(name, 'pass', options), RangeError);
  }
  assert.deepEqual(fs.readFileSync(fileOf(name)), before);
  assert.deepEqual(await vault.list(), ['mail']);
});

test('history holds every version oldest first, and restore makes one current again', async () => {
  const vault = await bridgeVault.create(freshName('history'), 'pass');
  await vault.add({ name: 'mail', password: 'one' });
  await vault.edit('mail', { password: 'two' });
  await vault.remove('mail');
  const versions = await vault.history('mail');
  assert.deepEqual(versions.map(({ action, entry }) => [action, entry.password]),
    [['ADD', 'one'], ['UPDATE', 'two'], ['REMOVE', 'two']]);
  for (const { id, time } of versions) {
    assert.match(id, /^[0-9a-f]{32}$/);
    assert.match(time, /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{6}Z$/);
    assert.ok(Math.abs(Date.parse(time) - Date.now()) < 60_000);
  }
  await vault.restore('mail', versions[0].id);
  assert.equal((await vault.get('mail')).password, 'one');
  await vault.restore('mail', versions[1].id);
  assert.equal((await vault.get('mail')).password, 'two');
  assert.deepEqual((await vault.history('mail')).map(({ action }) => action),
    ['ADD', 'UPDATE', 'REMOVE', 'ADD', 'UPDATE']);
});

test('addMany adds in one save and answers what it added and skipped', async () => {
  const name = freshName('many');
  const vault = await bridgeVault.create(name, 'pass');
  await vault.add({ name: 'b' });
  const entries = Array.from({ length: 200 }, (_, i) => ({ name: `e${i}`, password: `p${i}` }));
  const report = await vault.addMany([{ name: 'a' }, { name: 'b' }, ...entries], { existing: 'skip' });
  assert.deepEqual(report.skipped, ['b']);
  assert.equal(report.added.length, 201);
  assert.equal(JSON.parse(bridge.fetchEntries(name, 'pass')).data.length, 202);
  assert.equal(JSON.parse(bridge.fetchEntry(name, 'pass', 'e199')).data.properties.password, 'p199');
});

test('a passphrase change keeps the document, and the vault goes on with the new key', async () => {
  const name = freshName('passphrase');
  const vault = await bridgeVault.create(name, 'old');
  await vault.add({ name: 'mail', password: 'x' });
  const before = bridge.fetchSalt(name);
  await vault.changePassphrase('new');
  assert.notEqual(bridge.fetchSalt(name), before);
  assert.equal(bridge.checkKey(name, 'old'), false);
  assert.equal(JSON.parse(bridge.fetchEntry(name, 'new', 'mail')).data.properties.password, 'x');
  await vault.add({ name: 'bank' });
  assert.deepEqual(await vault.list(), ['bank', 'mail']);
});

test('a file replaced under another salt locks the vault, which changes nothing', async () => {
  const replacements = {
    createDbFromRemote: (name) => {
      const other = freshName('other');
      bridge.createDB(other, 'pass');
      bridge.createDbFromRemote(name, bridge.fetchSalt(other), bridge.fetchEncrypted(other));
    },
    'mergeDb under a remote passphrase': (name) => {
      const other = freshName('other');
      bridge.createDB(other, 'remote');
      bridge.mergeDb(name, 'pass', 'remote', bridge.fetchSalt(other), bridge.fetchEncrypted(other));
    },
  };
  for (const [label, replace] of Object.entries(replacements)) {
    const name = freshName('replaced');
    const vault = await bridgeVault.create(name, 'pass');
    await vault.add({ name: 'mail' });
    replace(name);
    const replaced = fs.readFileSync(fileOf(name));
    await rejectsCode(vault.add({ name: 'bank' }), 'vault_locked');
    assert.equal(vault.locked, true, label);
    await rejectsCode(vault.list(), 'vault_locked');
    assert.deepEqual(fs.readFileSync(fileOf(name)), replaced, label);
  }
});

test('calls on one name keep their order together with bridge/async', async () => {
  const name = freshName('order');
  const vault = await bridgeVault.create(name, 'pass');
  const added = vault.add({ name: 'mail' });
  const listed = bridgeAsync.fetchEntries(name, 'pass');
  const edited = bridgeAsync.editEntry(name, 'pass', JSON.stringify({ entry_name: 'mail', password: 'async' }));
  const shown = vault.get('mail');
  await added;
  assert.deepEqual(JSON.parse(await listed).data, ['mail']);
  assert.equal(JSON.parse(await edited).status, 'success');
  assert.equal((await shown).password, 'async');
});

test('the key goes after the idle time, and after the maximum age however busy the vault is', async () => {
  const name = freshName('lifetimes');
  bridge.createDB(name, 'pass');
  // Margins of hundreds of milliseconds: a loaded machine (or Wine) may stall a call that long.
  const idle = await bridgeVault.open(name, 'pass', { idleTimeout: 800 });
  await idle.list();
  await sleep(500);
  await idle.list();  // a call starts the idle time again
  await sleep(500);
  assert.equal(idle.locked, false);
  await sleep(900);
  assert.equal(idle.locked, true);
  await rejectsCode(idle.list(), 'vault_locked');

  const busy = await bridgeVault.open(name, 'pass', { maxAge: 200 });
  const deadline = Date.now() + 400;
  while (!busy.locked && Date.now() < deadline) {
    await busy.list().catch(() => {});
    await sleep(20);
  }
  assert.equal(busy.locked, true);
  await rejectsCode(busy.list(), 'vault_locked');
});

test('calls made together outlive an idle time shorter than each of them', async () => {
  const name = freshName('long-calls');
  const filler = await bridgeVault.create(name, 'pass');
  await filler.addMany(Array.from({ length: 10_000 }, (_, i) => ({ name: `entry ${i}`, notes: 'n'.repeat(100) })));
  const started = performance.now();
  await filler.add({ name: 'timed' });
  const oneAdd = performance.now() - started;
  filler.lock();

  // add, add, list in one tick: each of the three runs about four idle times.
  const vault = await bridgeVault.open(name, 'pass', { idleTimeout: Math.max(1, Math.floor(oneAdd / 4)) });
  const calls = [vault.add({ name: 'first' }), vault.add({ name: 'second' }), vault.list()];
  const settled = await Promise.allSettled(calls);
  assert.deepEqual(settled.map(({ status, reason }) => reason?.code ?? status),
    ['fulfilled', 'fulfilled', 'fulfilled'], `one add took ${oneAdd.toFixed(1)} ms`);
  assert.ok(settled[2].value.includes('first') && settled[2].value.includes('second'));
  assert.ok(JSON.parse(bridge.fetchEntry(name, 'pass', 'second')).status === 'success');
});

test('a flipped bit in the body is damage, one in the salt reads as another salt', async () => {
  const cases = [
    { label: 'the tag', at: (bytes) => bytes.length - 1, code: 'database_damaged', stays: true },
    { label: 'the salt', at: () => 7, code: 'vault_locked', stays: false },
  ];
  for (const { label, at, code, stays } of cases) {
    const name = freshName('flipped');
    const vault = await bridgeVault.create(name, 'pass');
    await vault.add({ name: 'mail' });
    const good = fs.readFileSync(fileOf(name));
    const damaged = Buffer.from(good);
    damaged[at(damaged)] ^= 0x10;
    fs.writeFileSync(fileOf(name), damaged);
    await rejectsCode(vault.list(), code);
    await rejectsCode(vault.add({ name: 'bank' }), code);
    assert.deepEqual(fs.readFileSync(fileOf(name)), damaged, label);
    assert.equal(vault.locked, !stays, label);
    // The good bytes put back: a damaged file's vault reads them again.
    fs.writeFileSync(fileOf(name), good);
    if (stays) assert.deepEqual(await vault.list(), ['mail'], label);
  }
});

test('a vault nothing refers to any more is collected, its timers notwithstanding', async () => {
  v8.setFlagsFromString('--expose-gc');
  const gc = vm.runInNewContext('gc');
  let collected = false;
  const registry = new FinalizationRegistry(() => { collected = true; });
  await (async () => {
    const vault = await bridgeVault.create(freshName('collected'), 'pass');
    await vault.list();
    registry.register(vault, 'vault');
  })();
  for (let round = 0; round < 50 && !collected; round += 1) {
    gc();
    await sleep(10);
  }
  assert.equal(collected, true);
});

test('a process with an open vault ends by itself, and process.exit with one is clean', () => {
  const vaultModule = path.join(__dirname, '..', '..', 'lib', 'vault.js');
  for (const ending of ['', 'process.exit(3);']) {
    const script = `require(${JSON.stringify(vaultModule)}).create(${JSON.stringify(freshName('exit'))}, 'pass')
      .then(async (vault) => { await vault.list(); ${ending} });`;
    const child = spawnSync(process.execPath, ['-e', script], { encoding: 'utf8', timeout: 20_000 });
    assert.equal(child.signal, null, child.stderr);
    assert.equal(child.status, ending ? 3 : 0, child.stderr);
  }
});

test("a vault's changes and another process's createEntry calls on one file all land", async () => {
  const name = freshName('shared-file');
  const vault = await bridgeVault.create(name, 'pass');
  const indexModule = path.join(__dirname, '..', '..', 'lib', 'index.js');
  const script = `const bridge = require(${JSON.stringify(indexModule)});
    for (let i = 0; i < 20; i += 1) {
      const result = JSON.parse(bridge.createEntry(${JSON.stringify(name)}, 'pass', JSON.stringify({ entry_name: 'other ' + i })));
      if (result.status !== 'success') process.exit(2);
    }`;
  const { spawn } = require('node:child_process');
  const other = spawn(process.execPath, ['-e', script], { stdio: 'inherit' });
  const ended = new Promise((resolve) => { other.on('exit', resolve); });
  const mine = Array.from({ length: 20 }, (_, i) => ({ name: `mine ${i}` }));
  // Spread over the other process's run (a derivation per call), so that the saves interleave.
  for (const entry of mine) {
    await vault.add(entry);
    await sleep(30);
  }
  assert.equal(await ended, 0);
  const names = await vault.list();
  assert.equal(names.length, 40);
  assert.deepEqual(JSON.parse(bridge.fetchEntries(name, 'pass')).data, names);
});

test('a worker thread that ends or is terminated with open vaults takes them down cleanly', async () => {
  const { Worker } = require('node:worker_threads');
  const vaultModule = path.join(__dirname, '..', '..', 'lib', 'vault.js');
  const name = freshName('worker');
  bridge.createDB(name, 'pass');
  // A terminated worker is kept busy until it is terminated; the other ends by itself.
  const source = (keepAlive) => `const { parentPort } = require('node:worker_threads');
    require(${JSON.stringify(vaultModule)}).open(${JSON.stringify(name)}, 'pass').then(async (vault) => {
      await vault.add({ name: 'from ' + require('node:worker_threads').threadId });
      parentPort.postMessage(await vault.list());
      ${keepAlive ? 'setInterval(() => {}, 1000);' : ''}
    });`;
  for (const ending of ['end', 'terminate']) {
    const worker = new Worker(source(ending === 'terminate'), { eval: true });
    const listed = await new Promise((resolve, reject) => {
      worker.once('message', resolve);
      worker.once('error', reject);
    });
    assert.ok(listed.length >= 1, ending);
    const code = await (ending === 'terminate' ? worker.terminate() : new Promise((resolve) => worker.once('exit', resolve)));
    assert.equal(code, ending === 'terminate' ? 1 : 0, ending);
  }
  // The file is whole, with both workers' entries, and the module still works here.
  assert.equal(JSON.parse(bridge.fetchEntries(name, 'pass')).data.length, 2);
  const vault = await bridgeVault.open(name, 'pass');
  assert.equal((await vault.list()).length, 2);
});
