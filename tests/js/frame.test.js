'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const { bridge, root, fileOf } = require('./support');

// name, argument count, count message, type messages in argument order.
const table = [
  ['createDB', 2, ['First argument should be a string', 'Second argument should be a string']],
  ['databaseExists', 1, ['Wrong arguments']],
  ['fetchEntries', 2, ['Wrong arguments', 'Wrong arguments']],
  ['fetchEntry', 3, ['Wrong arguments', 'Wrong arguments', 'Wrong arguments']],
  ['createEntry', 3, ['Wrong arguments', 'Wrong arguments', 'Wrong arguments']],
  ['editEntry', 3, ['Wrong arguments']],
  ['checkKey', 2, ['Wrong arguments', 'Wrong arguments']],
  ['generatePassword', 2, ['Size should be an integer', 'Population should be a string']],
  ['fetchSalt', 1, ['Wrong arguments']],
  ['fetchEncrypted', 1, ['Wrong arguments']],
  ['mergeDb', 5, ['database_name must be a string', 'passphrase must be a string',
    'remote_passphrase must be a string', 'salt must be a string', 'content must be a string']],
  ['createDbFromRemote', 3, ['database_name must be a string', 'salt must be a string',
    'content must be a string']],
  ['writeData', 3, ['Wrong arguments', 'Wrong arguments', 'Wrong arguments']],
  ['readData', 2, ['Wrong arguments', 'Wrong arguments']],
];

// Arguments that pass every check of a function, with no file behind them.
function validArguments(name, count) {
  const args = Array.from({ length: count }, () => '/frame-never-created');
  if (name === 'generatePassword') return [4, 'ab'];
  return args;
}

function throwsTypeError(fn, message) {
  assert.throws(fn, (error) => error instanceof TypeError && error.message === message
    && error.code === undefined);
}

function storageIsUntouched() {
  assert.deepEqual(fs.readdirSync(root), []);
}

test('exports exactly the 14 functions, in registration order, unnamed', () => {
  assert.deepEqual(Object.keys(bridge), table.map(([name]) => name));
  for (const [name] of table) {
    assert.equal(typeof bridge[name], 'function', name);
    assert.equal(bridge[name].name, '', name);
  }
});

test('a call with one argument too many or too few throws the count message', () => {
  for (const [name, count] of table) {
    const args = validArguments(name, count);
    const message = `${name} takes ${count} arguments`;
    throwsTypeError(() => bridge[name](...args, 'extra'), message);
    throwsTypeError(() => bridge[name](...args.slice(0, -1)), message);
  }
  storageIsUntouched();
});

test('each checked argument fails with its own message, and the first failure wins', () => {
  for (const [name, count, messages] of table) {
    messages.forEach((message, index) => {
      for (const wrong of [undefined, null, {}, name === 'generatePassword' && index === 0 ? '8' : 7]) {
        const args = validArguments(name, count);
        args[index] = wrong;
        throwsTypeError(() => bridge[name](...args), message);
      }
    });
  }
  // Both arguments wrong: only the first one's message.
  throwsTypeError(() => bridge.checkKey(1, 2), 'Wrong arguments');
  throwsTypeError(() => bridge.createDB(1, 2), 'First argument should be a string');
  throwsTypeError(() => bridge.createDB('x', 2), 'Second argument should be a string');
  storageIsUntouched();
});

test('editEntry checks only its name; other arguments fail in the host conversion', () => {
  for (const args of [['/e', 5, '{}'], ['/e', 'p', 5]]) {
    assert.throws(() => bridge.editEntry(...args), (error) => error instanceof TypeError
      && error.message !== 'Wrong arguments' && error.message.length > 0);
  }
  storageIsUntouched();
});

test('the empty string passes every string check', () => {
  assert.equal(bridge.databaseExists(''), fs.existsSync(fileOf('')));
  assert.equal(bridge.fetchSalt(''), '');
  assert.equal(bridge.generatePassword(3, ''), '');
});

test('generatePassword takes any number as size and drops the fraction', () => {
  assert.equal(bridge.generatePassword(8.5, 'a'), 'aaaaaaaa');
  assert.equal(bridge.generatePassword(3.9, 'ab').length, 3);
});
