'use strict';
// Every failure that is no result comes with a code of the closed list: lone
// surrogates are refused before anything runs, results longer than a string
// can be are refused, and no call of either module throws a codeless Error.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { bridge, root, fileOf, freshName } = require('./support');
const bridgeAsync = require('../../lib/async');
const native = require('../../lib/native');

// The codes of the ErrorCode type, as script authors read them.
const declaredCodes = new Set([...fs.readFileSync(path.join(__dirname, '..', '..', 'lib', 'index.d.ts'), 'utf8')
  .match(/type ErrorCode =([^;]*);/)[1].matchAll(/'([^']+)'/g)].map(([, code]) => code));
const fileSystemCode = /^E[A-Z0-9]+$/;

// An argument fault (a TypeError without a code) or an Error with a declared code.
function assertCoded(error, label) {
  assert.ok(error instanceof Error, `${label}: ${error}`);
  if (error instanceof TypeError) {
    assert.equal(error.code, undefined, label);
    return;
  }
  assert.equal(typeof error.code, 'string', `${label}: codeless ${error.constructor.name} "${error.message}"`);
  assert.ok(declaredCodes.has(error.code) || fileSystemCode.test(error.code), `${label}: ${error.code}`);
}

// Every file below the storage root with its content.
function snapshot() {
  const files = {};
  const walk = (directory) => {
    for (const entry of fs.readdirSync(directory, { withFileTypes: true })) {
      const full = path.join(directory, entry.name);
      if (entry.isDirectory()) walk(full);
      else files[full] = fs.readFileSync(full).toString('base64');
    }
  };
  walk(root);
  return files;
}

// The text arguments of each function (salt and content texts are base64 and
// refused as such), with valid arguments around them.
const name = freshName('texts');
const valid = {
  createDB: [name, 'pass'],
  databaseExists: [name],
  fetchEntries: [name, 'pass'],
  fetchEntry: [name, 'pass', 'mail'],
  createEntry: [name, 'pass', '{"entry_name":"new"}'],
  editEntry: [name, 'pass', '{"entry_name":"mail"}'],
  checkKey: [name, 'pass'],
  generatePassword: [8, 'ab'],
  fetchSalt: [name],
  fetchEncrypted: [name],
  mergeDb: [name, 'pass', 'pass', 'salt', 'content'],
  createDbFromRemote: [name, 'salt', 'content'],
  writeData: [name, 'pass', 'data'],
  readData: [name, 'pass'],
};
const textPositions = {
  createDB: [0, 1], databaseExists: [0], fetchEntries: [0, 1], fetchEntry: [0, 1, 2],
  createEntry: [0, 1, 2], editEntry: [0, 1, 2], checkKey: [0, 1], generatePassword: [1],
  fetchSalt: [0], fetchEncrypted: [0], mergeDb: [0, 1, 2], createDbFromRemote: [0],
  writeData: [0, 1, 2], readData: [0, 1],
};
// Lone surrogates, high and low, alone, first, last and between characters.
const illFormed = ['\uD800', '\uDBFF', '\uDC00', 'x\uDFFF', '\uD83Dx', 'a\uDE00\uD83Db'];

test('the codes the tests accept are the declared ones', () => {
  assert.ok(declaredCodes.has('invalid_text') && declaredCodes.has('result_too_large'));
  assert.ok(!declaredCodes.has('ENOENT'), 'errno names are a family, not a list');
});

test('a text argument with a lone surrogate is refused with invalid_text, before anything runs', async () => {
  bridge.createDB(name, 'pass');
  bridge.createEntry(name, 'pass', '{"entry_name":"mail"}');
  const before = snapshot();
  let refusals = 0;
  for (const [fn, positions] of Object.entries(textPositions)) {
    for (const position of positions) {
      for (const text of illFormed) {
        const args = [...valid[fn]];
        const entryData = position === 2 && (fn === 'createEntry' || fn === 'editEntry');
        args[position] = entryData ? `{"entry_name":"mail","password":"${text}"}`
          : (args[position].startsWith('/') ? `/${text}` : text);
        const label = `${fn} argument ${position} ${JSON.stringify(text)}`;
        assert.throws(() => bridge[fn](...args), (error) => error.code === 'invalid_text', label);
        await assert.rejects(bridgeAsync[fn](...args), (error) => error.code === 'invalid_text', label);
        refusals += 2;
      }
    }
  }
  assert.equal(refusals, 2 * illFormed.length * 28);
  assert.deepEqual(snapshot(), before);
});

test('passphrases that differ only in their lone surrogates no longer open the same database', () => {
  const shared = freshName('surrogates');
  assert.equal(bridge.createDB(shared, 'secret\uFFFD'), true);
  assert.equal(bridge.checkKey(shared, 'secret\uFFFD'), true);
  for (const passphrase of ['secret\uD800', 'secret\uDBFF', 'secret\uDC00']) {
    assert.throws(() => bridge.checkKey(shared, passphrase), (error) => error.code === 'invalid_text');
    assert.throws(() => bridge.createDB(shared, passphrase), (error) => error.code === 'invalid_text');
  }
  // A surrogate pair is well-formed: a character of its own.
  assert.equal(bridge.writeData(shared, 'pass\uD83D\uDE00', 'data \uD83D\uDD11'), true);
  assert.equal(bridge.readData(shared, 'pass\uD83D\uDE00'), 'data \uD83D\uDD11');
  assert.equal(bridge.readData(shared, 'pass\uFFFD'), '');
});

// Both modules built with a result limit of 4096 bytes in place of the host's.
const small = native.load('bridge_small_results');
const smallAsync = native.load('bridge_async_small_results');
const limit = 4096;

test('a result longer than the limit is result_too_large; one at the limit is handed over', async () => {
  const data = freshName('large');
  const entries = freshName('large-entry');
  bridge.createDB(entries, 'pass');
  bridge.createEntry(entries, 'pass', JSON.stringify({ entry_name: 'big', password: 'p'.repeat(limit) }));
  const refused = [
    ['readData', [data, 'pass']],
    ['fetchEncrypted', [data]],
    ['fetchEntry', [entries, 'pass', 'big']],
  ];
  bridge.writeData(data, 'pass', 'd'.repeat(limit + 1));
  for (const [fn, args] of refused) {
    for (const error of [captured(() => small[fn](...args)), await rejection(smallAsync[fn](...args))]) {
      assert.equal(error?.code, 'result_too_large', `${fn}: ${error}`);
      assert.ok(!(error instanceof RangeError));
    }
    // The modules as shipped hand the same result over.
    assert.equal(typeof bridge[fn](...args), 'string');
  }
  bridge.writeData(data, 'pass', 'é'.repeat(limit / 2));
  assert.equal(small.readData(data, 'pass'), 'é'.repeat(limit / 2));
  assert.equal(await smallAsync.readData(data, 'pass'), 'é'.repeat(limit / 2));
});

function captured(fn) {
  try {
    fn();
  } catch (error) {
    return error;
  }
  return undefined;
}

async function rejection(promise) {
  try {
    await promise;
  } catch (error) {
    return error;
  }
  return undefined;
}

test('no failure of either module is an Error without a declared code', async () => {
  const database = freshName('codes');
  bridge.createDB(database, 'pass');
  const salt = bridge.fetchSalt(database);
  const content = bridge.fetchEncrypted(database);
  const damaged = freshName('damaged');
  fs.writeFileSync(fileOf(damaged), Buffer.from('not a sealed file at all'));
  const directory = freshName('directory');
  fs.mkdirSync(fileOf(directory), { recursive: true });
  // Hostile values per kind of argument; every call below fails or answers.
  const names = ['/a\0b', '/../../x', '/x\uD800', directory, damaged, freshName('missing'), database];
  const lists = {
    createDB: names.map((n) => [n, 'pass']),
    databaseExists: names.map((n) => [n]),
    fetchEntries: names.map((n) => [n, 'pass']),
    fetchEntry: names.map((n) => [n, 'pass', 'mail']),
    createEntry: names.map((n) => [n, 'pass', '{"entry_name":"x"}']).concat([[database, 'pass', '{']]),
    editEntry: names.map((n) => [n, 'pass', '{"entry_name":"x"}']).concat([[database, 'pass', 5]]),
    checkKey: names.map((n) => [n, 'pass']),
    generatePassword: [[2 ** 25, 'ab'], [-1, 'ab'], [NaN, 'ab'], [4, '\uD800']],
    fetchSalt: names.map((n) => [n]),
    fetchEncrypted: names.map((n) => [n]),
    mergeDb: names.map((n) => [n, 'pass', 'pass', salt, content]).concat([
      [database, 'pass', 'pass', 'AAAA', content], [database, 'pass', 'pass', salt, '%%%'],
      [database, 'pass', 'pass', salt, 'AAAA'], [database, 'pass', 'pass', salt, 'x\uDC00']]),
    createDbFromRemote: names.map((n) => [n, salt, content]).concat([[freshName('r'), 'AAAA', content],
      [freshName('r'), salt, '%%%'], [freshName('r'), salt, 'AAAA']]),
    writeData: names.map((n) => [n, 'pass', 'data']),
    readData: names.map((n) => [n, 'pass']),
  };
  let failures = 0;
  for (const [fn, argumentLists] of Object.entries(lists)) {
    for (const args of argumentLists) {
      const label = `${fn}(${args.map((arg) => JSON.stringify(arg)?.slice(0, 20)).join(', ')})`;
      for (const error of [captured(() => bridge[fn](...args)), await rejection(bridgeAsync[fn](...args))]) {
        if (error === undefined) continue;
        assertCoded(error, label);
        failures += 1;
      }
    }
  }
  assert.ok(failures > 100, `${failures} failures`);
});
