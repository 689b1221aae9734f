'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { bridge, throwsCode } = require('./support');

test('an empty population or a size of 0 gives ""', () => {
  assert.equal(bridge.generatePassword(0, 'abc'), '');
  assert.equal(bridge.generatePassword(12, ''), '');
});

test('passwords are exactly size characters drawn from the population', () => {
  assert.equal(bridge.generatePassword(5, 'x'), 'xxxxx');
  const password = bridge.generatePassword(1000, 'ab');
  assert.equal(password.length, 1000);
  assert.match(password, /^[ab]+$/);
  assert.ok(password.includes('a') && password.includes('b'));
  const population = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789!#%';
  const long = bridge.generatePassword(1000000, population);
  assert.equal(long.length, 1000000);
  assert.ok([...new Set(long)].every((c) => population.includes(c)));
});

test('a NUL drawn from the population ends the password', () => {
  const password = bridge.generatePassword(200, 'a\0');
  assert.ok(password.length < 200);
  assert.match(password, /^a*$/);
});

test('a size beyond the bound is a RangeError, not memory exhaustion', () => {
  const error = throwsCode(assert, () => bridge.generatePassword(4294967295, 'ab'),
    'size_out_of_range', RangeError);
  assert.ok(error.message.length > 0);
  // -1 converts to the largest 32-bit size.
  throwsCode(assert, () => bridge.generatePassword(-1, 'ab'), 'size_out_of_range', RangeError);
});
