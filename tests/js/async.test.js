'use strict';
// The non-blocking entry point: the same 14 functions returning Promises, the
// work off the calling thread, calls on one name in the order they were made,
// and every outcome the same as the synchronous module's.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { bridge, root, freshName, underWine, ownStorageRoot } = require('./support');
const bridgeAsync = require('../../lib/async');

const entryData = (entry_name, password = '') => JSON.stringify({ entry_name, password });

test('exports the same 14 names in the same order, each answering with a Promise', async () => {
  assert.deepEqual(Object.keys(bridgeAsync), Object.keys(bridge));
  const answers = Object.keys(bridgeAsync).map((name) => bridgeAsync[name]());
  for (const answer of answers) assert.ok(answer instanceof Promise);
  await Promise.allSettled(answers);
});

test('a timer on the calling thread keeps firing while a merge derives its two keys', async () => {
  const name = freshName('timer');
  bridge.createDB(name, 'pass');
  const salt = bridge.fetchSalt(name);
  const content = bridge.fetchEncrypted(name);
  let ticks = 0;
  const timer = setInterval(() => { ticks += 1; }, 5);
  try {
    // The synchronous call holds the thread: no tick can come in between.
    const before = ticks;
    bridge.mergeDb(name, 'pass', 'pass', salt, content);
    assert.equal(ticks, before);

    const during = ticks;
    const merged = await bridgeAsync.mergeDb(name, 'pass', 'pass', salt, content);
    assert.equal(JSON.parse(merged).status, 'success');
    assert.ok(ticks - during >= 2, `${ticks - during} ticks during the call`);
  } finally {
    clearInterval(timer);
  }
});

test('50 concurrent createEntry calls on one database all land', async () => {
  const name = freshName('concurrent');
  assert.equal(await bridgeAsync.createDB(name, 'pass'), true);
  const entryNames = Array.from({ length: 50 }, (_, i) => `entry-${String(i).padStart(2, '0')}`);
  const results = await Promise.all(entryNames.map((entry) =>
    bridgeAsync.createEntry(name, 'pass', entryData(entry))));
  assert.deepEqual(results.map((text) => JSON.parse(text)),
    entryNames.map((entry) => ({ data: entry, status: 'success' })));
  assert.deepEqual(JSON.parse(bridge.fetchEntries(name, 'pass')).data, entryNames);
});

test('calls on one name run in the order they were made', async () => {
  const name = freshName('order');
  // None of these is awaited before the next is made.
  const outcomes = await Promise.all([
    bridgeAsync.createDB(name, 'pass'),
    bridgeAsync.createEntry(name, 'pass', entryData('mail', 'first')),
    bridgeAsync.editEntry(name, 'pass', entryData('mail', 'second')),
    bridgeAsync.fetchEntry(name, 'pass', 'mail'),
    bridgeAsync.createEntry(name, 'pass', entryData('mail', 'third')),
  ]);
  assert.equal(outcomes[0], true);
  assert.equal(JSON.parse(outcomes[3]).data.properties.password, 'second');
  assert.equal(JSON.parse(outcomes[4]).type, 'entry_already_exists');

  // Both separators and doubled ones name the same file, so the same queue.
  const spelled = `\\${freshName('spelled').slice(1)}`;
  const created = bridgeAsync.createDB(spelled, 'pass');
  const salt = await bridgeAsync.fetchSalt(`/${spelled.slice(1)}`.replace('/', '//'));
  assert.equal(await created, true);
  assert.notEqual(salt, '');
  assert.equal(salt, bridge.fetchSalt(spelled));
});

test('calls on different names run side by side', async () => {
  const settled = [];
  const slow = bridgeAsync.createDB(freshName('slow'), 'pass').then(() => settled.push('createDB'));
  const quick = bridgeAsync.fetchSalt(freshName('quick')).then(() => settled.push('fetchSalt'));
  const generated = bridgeAsync.generatePassword(4, 'a').then(() => settled.push('generatePassword'));
  await Promise.all([slow, quick, generated]);
  assert.equal(settled[settled.length - 1], 'createDB');
});

// A sequence of calls whose outcomes, run through either module under its own
// storage root, must be the same. Arguments may use what earlier calls kept.
const sequence = [
  ['createDB', () => ['/t/db', 'pass']],
  ['databaseExists', () => ['/t/db']],
  ['databaseExists', () => ['/t/none']],
  ['checkKey', () => ['/t/db', 'pass']],
  ['checkKey', () => ['/t/db', 'wrong']],
  ['checkKey', () => ['/t/none', 'pass']],
  ['createEntry', () => ['/t/db', 'pass', JSON.stringify({ entry_name: 'mail', username: 'me', extra: 1 })]],
  ['createEntry', () => ['/t/db', 'pass', entryData('mail')]],
  ['createEntry', () => ['/t/db', 'pass', '{']],
  ['createEntry', () => ['/t/db', 'wrong', entryData('web')]],
  ['createEntry', () => ['/t/db', 'pass', JSON.stringify({ entry_name: 7 })]],
  ['fetchEntries', () => ['/t/db', 'pass']],
  ['fetchEntries', () => ['/t/db', 'wrong']],
  ['fetchEntry', () => ['/t/db', 'pass', 'mail']],
  ['fetchEntry', () => ['/t/db', 'pass', 'none']],
  ['editEntry', () => ['/t/db', 'pass', entryData('mail', 's3cret')]],
  ['editEntry', () => ['/t/db', 'pass', entryData('none')]],
  ['editEntry', () => ['/t/db', 'pass', 'not json']],
  ['generatePassword', () => [6, 'a']],
  ['generatePassword', () => [2 ** 32 + 2, 'b']],
  ['generatePassword', () => [5, '']],
  ['generatePassword', () => [2 ** 24 + 1, 'ab']],
  ['fetchSalt', () => ['/t/none']],
  ['fetchSalt', () => ['/t/db'], 'salt'],
  ['fetchEncrypted', () => ['/t/db'], 'content'],
  ['fetchEncrypted', () => ['/t/none']],
  ['createDbFromRemote', (kept) => ['/t/copy', kept.salt, kept.content]],
  ['createDbFromRemote', (kept) => ['/t/bad', 'AAAA', kept.content]],
  ['createDbFromRemote', (kept) => ['/t/bad', kept.salt, '!!!']],
  ['createDbFromRemote', (kept) => ['/t/bad', kept.salt, 'AAAA']],
  ['fetchEntries', () => ['/t/copy', 'pass']],
  ['mergeDb', (kept) => ['/t/db', 'pass', 'pass', kept.salt, kept.content]],
  ['mergeDb', (kept) => ['/t/db', 'pass', 'wrong', kept.salt, kept.content]],
  ['mergeDb', (kept) => ['/t/none', 'pass', 'pass', kept.salt, kept.content]],
  ['mergeDb', (kept) => ['/t/db', 'wrong', 'pass', kept.salt, kept.content]],
  ['writeData', () => ['/t/notes', 'pass', 'a note']],
  ['readData', () => ['/t/notes', 'pass']],
  ['readData', () => ['/t/notes', 'wrong']],
  ['readData', () => ['/t/none', 'pass']],
  ['writeData', () => ['/t/odd', 'pass', '{"log": [{"action": "RENAME"}]}']],
  ['fetchEntries', () => ['/t/odd', 'pass']],
  ['fetchEntry', () => ['/t/odd', 'pass', 'x']],
  ['fetchEntries', () => ['/t/../../escape', 'pass']],
  ['fetchSalt', () => ['/t/nul\0name']],
];

// Texts drawn at random (salts, nonces, sealed bodies) compare by length.
const randomTexts = new Set(['fetchSalt', 'fetchEncrypted']);

function outcomeOf(name, settle, storage) {
  const described = (value) => (randomTexts.has(name) && value !== '' ? { length: value.length } : { value });
  const failure = (error) => ({ error: error.constructor.name, code: error.code,
    message: error.message.split(storage).join('<storage>') });
  return settle.then(described, failure);
}

// Every file under the storage root with its size and mode.
function filesUnder(directory, prefix = '') {
  return fs.readdirSync(directory, { withFileTypes: true }).sort((a, b) => (a.name < b.name ? -1 : 1))
    .flatMap((entry) => {
      const full = path.join(directory, entry.name);
      const stat = fs.statSync(full);
      const here = { path: prefix + entry.name, size: stat.isFile() ? stat.size : null, mode: stat.mode };
      return entry.isDirectory() ? [here, ...filesUnder(full, `${prefix}${entry.name}/`)] : [here];
    });
}

async function runSequence(module, label) {
  // Under Wine the storage root follows the logon name (support.js).
  const logon = `bridge-${label}-${process.pid}`;
  const storage = underWine ? path.join('C:\\Users', logon, 'AppData', 'Local') : path.join(root, label);
  const [variable, value] = underWine ? ['WINEUSERNAME', logon] : ['XDG_DATA_HOME', storage];
  const previous = process.env[variable];
  process.env[variable] = value;
  const kept = {};
  const outcomes = [];
  try {
    for (const [name, argumentsOf, keep] of sequence) {
      const args = argumentsOf(kept);
      const settle = new Promise((resolve) => resolve(module[name](...args)));
      const outcome = await outcomeOf(name, settle, storage);
      if (keep) kept[keep] = await settle;
      outcomes.push({ call: name, args: args.map(String), ...outcome });
    }
  } finally {
    process.env[variable] = previous;
  }
  const files = filesUnder(storage);
  if (underWine) fs.rmSync(path.join('C:\\Users', logon), { recursive: true, force: true });
  return { outcomes, files };
}

test('on a sequence of calls, results, errors and files written equal the synchronous module\'s', ownStorageRoot, async () => {
  const expected = await runSequence(bridge, 'sequence-sync');
  const actual = await runSequence(bridgeAsync, 'sequence-async');
  assert.deepEqual(actual.outcomes.map((outcome, i) => ({ ...outcome, args: expected.outcomes[i].args })),
    expected.outcomes);
  assert.deepEqual(actual.files, expected.files);
  // The sequence reaches failures of every kind, not only successes.
  const codes = new Set(expected.outcomes.map((outcome) => outcome.code).filter(Boolean));
  for (const code of ['invalid_name', 'invalid_salt', 'base64_decode_error', 'invalid_sealed_data',
    'ENOENT', 'database_load_error', 'size_out_of_range']) {
    assert.ok(codes.has(code), code);
  }
});

const arities = { createDB: 2, databaseExists: 1, fetchEntries: 2, fetchEntry: 3, createEntry: 3,
  editEntry: 3, checkKey: 2, generatePassword: 2, fetchSalt: 1, fetchEncrypted: 1, mergeDb: 5,
  createDbFromRemote: 3, writeData: 3, readData: 2 };

// Argument lists that fail the checks: a count off by one, or one wrong value.
function wrongArgumentLists(name) {
  const valid = name === 'generatePassword' ? [4, 'ab'] : Array(arities[name]).fill('/never-created');
  const lists = [[...valid, 'extra'], valid.slice(0, -1)];
  valid.forEach((_, index) => {
    for (const wrong of [undefined, null, {}, 7, '8']) {
      const args = [...valid];
      args[index] = wrong;
      if (typeof wrong !== typeof valid[index]) lists.push(args);
    }
  });
  return lists;
}

test('argument errors reject with the same TypeErrors and messages as the synchronous functions throw', async () => {
  const storage = path.join(root, 'arguments');
  process.env.XDG_DATA_HOME = storage;
  try {
    for (const name of Object.keys(arities)) {
      for (const args of wrongArgumentLists(name)) {
        let thrown;
        assert.throws(() => bridge[name](...args), (error) => { thrown = error; return true; });
        assert.ok(thrown instanceof TypeError, `${name}(${args.map(String)}) ${thrown}`);
        const answer = bridgeAsync[name](...args);
        assert.ok(answer instanceof Promise);
        await assert.rejects(answer, (error) => error instanceof TypeError
          && error.message === thrown.message && error.code === thrown.code);
      }
    }
  } finally {
    process.env.XDG_DATA_HOME = root;
  }
  assert.equal(fs.existsSync(storage), false);
});
