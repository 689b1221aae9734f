'use strict';
// A writer stopped (SIGSTOP) while it holds a file's lock makes no one wait
// without end: every other save gives up after the lock deadline with
// database_busy and changes nothing, and a script using bridge/async keeps
// its thread pool free meanwhile.
const test = require('node:test');
const assert = require('node:assert/strict');
const crypto = require('node:crypto');
const fs = require('node:fs');
const path = require('node:path');
const { bridge, fileOf, freshName, skipOnWindows } = require('./support');
const bridgeAsync = require('../../lib/async');
const { Worker, sleep } = require('./helpers/processes');
const { savingCalls } = require('./helpers/saves');
const { snapshot, temporaryFileOf, temporaryMarker } = require('./helpers/files');

// The holders are stopped with SIGSTOP, which Windows processes do not have.
const stoppable = skipOnWindows('no process can be stopped with SIGSTOP');

const passphrase = 'busy passphrase';
const deadlineMs = 5000;
// A wait ends a little after the deadline: the last pause, then the reply.
const lateness = 3000;

const hasTemporaryFile = (dir) => fs.readdirSync(dir).some((file) => file.includes(temporaryMarker));

// A database with an entry "old" and a 4 MiB entry, so that each save spends
// a while writing its temporary file, alone in a directory of its own.
function largeDatabase() {
  const name = `${freshName('busy')}/db`;
  assert.equal(bridge.createDB(name, passphrase), true);
  bridge.createEntry(name, passphrase, '{"entry_name": "old"}');
  bridge.createEntry(name, passphrase, JSON.stringify({ entry_name: 'large', notes: 'n'.repeat(4 << 20) }));
  return name;
}

// Once every thread of the process has stopped: a write it was in the middle
// of has ended, so its files no longer change.
async function stopped(pid) {
  const state = () => fs.readFileSync(`/proc/${pid}/stat`, 'utf8').replace(/^.*\) /s, '')[0];
  while (state() !== 'T') await sleep(1);
}

// Promises with a count of those settled so far. Work that needs a pool
// thread ends before any wait does exactly when the waits hold no pool
// thread: with every thread held, it could only start once a wait had ended.
function settledCount(promises) {
  const counted = { settled: 0, promises: [] };
  counted.promises = promises.map((promise) => promise.finally(() => { counted.settled += 1; }));
  return counted;
}

// A process that saves name again and again, stopped while a save of it holds
// the lock: while its temporary file is there, its save holds the lock.
async function stoppedWhileSaving(name) {
  const dir = path.dirname(fileOf(name));
  const worker = new Worker({ kind: 'saveForever', name, passphrase });
  await worker.ready;
  for (let tries = 0; tries < 500; tries += 1) {
    while (!hasTemporaryFile(dir)) await sleep(1);
    worker.child.kill('SIGSTOP');
    await stopped(worker.child.pid);
    if (hasTemporaryFile(dir)) return worker;
    worker.child.kill('SIGCONT');
  }
  await worker.kill();
  throw new Error('never stopped the writer inside a save');
}

test('writers wait for a stopped holder only until the deadline, fail with database_busy and change nothing', stoppable, async (t) => {
  const name = largeDatabase();
  const holder = await stoppedWhileSaving(name);
  try {
    const before = snapshot(path.dirname(fileOf(name)));
    const writers = Object.keys(savingCalls(bridge, passphrase))
      .map((call) => ({ call, worker: new Worker({ kind: 'saveOnce', name, passphrase, call }) }));
    for (const { call, worker } of writers) {
      const [code, ms] = (await worker.waitFor('outcome')).split(' ');
      assert.equal(code, 'database_busy', `${call}: ${worker.describe()}`);
      assert.ok(Number(ms) >= deadlineMs - 50 && Number(ms) < deadlineMs + lateness, `${call} waited ${ms} ms`);
      t.diagnostic(`${call} gave up after ${ms} ms`);
    }
    assert.deepEqual(snapshot(path.dirname(fileOf(name))), before);
  } finally {
    await holder.kill();
  }
});

test('async waits for stopped holders leave the thread pool free and end with database_busy', stoppable, async (t) => {
  const names = [largeDatabase(), largeDatabase(), largeDatabase(), largeDatabase()];
  const holders = [];
  try {
    for (const name of names) holders.push(await stoppedWhileSaving(name));
    const before = names.map((name) => snapshot(path.dirname(fileOf(name))));
    const started = Date.now();
    const waits = settledCount(names.map((name) => bridgeAsync.createEntry(name, passphrase, '{"entry_name": "new"}')
      .then(() => assert.fail('saved while the lock was held'), (error) => ({ error, ms: Date.now() - started }))));

    // While the four waits run: the thread pool's own work, and calls on other databases.
    const other = freshName('free');
    const meanwhile = await Promise.all([
      fs.promises.readFile(__filename),
      new Promise((resolve, reject) => crypto.pbkdf2('p', 's', 1000, 32, 'sha256', (e, key) => (e ? reject(e) : resolve(key)))),
      bridgeAsync.createDB(other, passphrase)
        .then(() => bridgeAsync.createEntry(other, passphrase, '{"entry_name": "e"}'))
        .then(() => bridgeAsync.fetchEntries(other, passphrase)),
    ]);
    const freeMs = Date.now() - started;
    assert.equal(waits.settled, 0, `the other work ended only after a wait did (${freeMs} ms)`);
    assert.deepEqual(JSON.parse(meanwhile[2]).data, ['e']);
    t.diagnostic(`the other work took ${freeMs} ms`);

    for (const { error, ms } of await Promise.all(waits.promises)) {
      assert.equal(error.code, 'database_busy', String(error));
      assert.ok(ms >= deadlineMs - 50 && ms < deadlineMs + lateness, `waited ${ms} ms`);
      t.diagnostic(`an async wait gave up after ${ms} ms`);
    }
    names.forEach((name, index) => assert.deepEqual(snapshot(path.dirname(fileOf(name))), before[index]));
  } finally {
    await Promise.all(holders.map((holder) => holder.kill()));
  }
});

test('vault changes wait for stopped holders without a pool thread and end with database_busy', stoppable, async () => {
  const bridgeVault = require('../../lib/vault');
  const names = [largeDatabase(), largeDatabase(), largeDatabase(), largeDatabase()];
  const vaults = await Promise.all(names.map((name) => bridgeVault.open(name, passphrase)));
  const holders = [];
  try {
    for (const name of names) holders.push(await stoppedWhileSaving(name));
    const before = names.map((name) => snapshot(path.dirname(fileOf(name))));
    const started = Date.now();
    const changes = [(v) => v.add({ name: 'new' }), (v) => v.remove('old'), (v) => v.rename('old', 'renamed'),
      (v) => v.changePassphrase('another')];
    const waits = settledCount(vaults.map((vault, index) => changes[index](vault)
      .then(() => assert.fail('saved while the lock was held'), (error) => ({ error, ms: Date.now() - started }))));

    // The thread pool's own work and a vault on another database go on meanwhile.
    const meanwhile = await Promise.all([
      new Promise((resolve, reject) => crypto.pbkdf2('p', 's', 1000, 32, 'sha256', (e, key) => (e ? reject(e) : resolve(key)))),
      bridgeVault.create(freshName('free'), passphrase)
        .then(async (other) => { await other.add({ name: 'e' }); return other.list(); }),
    ]);
    const freeMs = Date.now() - started;
    assert.equal(waits.settled, 0, `the other work ended only after a wait did (${freeMs} ms)`);
    assert.deepEqual(meanwhile[1], ['e']);

    for (const { error, ms } of await Promise.all(waits.promises)) {
      assert.equal(error.code, 'database_busy', String(error));
      assert.ok(ms >= deadlineMs - 50 && ms < deadlineMs + lateness, `waited ${ms} ms`);
    }
    names.forEach((name, index) => assert.deepEqual(snapshot(path.dirname(fileOf(name))), before[index]));
  } finally {
    await Promise.all(holders.map((holder) => holder.kill()));
  }
  // Once the holder is gone, the same change goes ahead.
  await vaults[0].add({ name: 'new' });
  assert.deepEqual(await vaults[0].list(), ['large', 'new', 'old']);
});

test('a save goes ahead once the holder goes, and removes what the holder left', stoppable, async () => {
  const name = largeDatabase();
  const holder = await stoppedWhileSaving(name);
  await holder.kill();
  assert.equal(JSON.parse(bridge.createEntry(name, passphrase, '{"entry_name": "after"}')).status, 'success');
  assert.deepEqual(fs.readdirSync(path.dirname(fileOf(name))), ['db']);
  assert.equal(fs.existsSync(temporaryFileOf(fileOf(name), 'XXXXXX')), false);
});
