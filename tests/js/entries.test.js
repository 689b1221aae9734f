'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const { bridge, fileOf, freshName, throwsCode } = require('./support');

const accessFailure = (type) => `{"error": "Could not access database", "status": "error", "type": "${type}"}`;
const badEntryData = '{"error": "Could not save entry, bad entry data", "status": "error", "type": "invalid_data"}';

function newDatabase(passphrase = 'pass') {
  const name = freshName('entries');
  assert.equal(bridge.createDB(name, passphrase), true);
  return name;
}

function fileBytes(name) {
  return fs.readFileSync(fileOf(name));
}

test('a new database lists no entries', () => {
  assert.equal(bridge.fetchEntries(newDatabase(), 'pass'), '{"data": [], "status": "success"}');
});

test('createEntry stores the three properties and fetchEntry gives them back', () => {
  const name = newDatabase();
  assert.equal(bridge.createEntry(name, 'pass', '{"entry_name": "mail", "username": "u"}'),
    '{"data": "mail", "status": "success"}');
  assert.equal(bridge.fetchEntry(name, 'pass', 'mail'),
    '{"data": {"edited": "0", "name": "mail", "properties": {"notes": "", "password": "", "username": "u"}}, "status": "success"}');
  assert.equal(bridge.fetchEntries(name, 'pass'), '{"data": ["mail"], "status": "success"}');
});

test('members of another type read as empty strings, and other members are ignored', () => {
  const name = newDatabase();
  bridge.createEntry(name, 'pass', '{"entry_name": "x", "username": 5, "password": ["p"], "notes": "n\\u2028", "extra": "e"}');
  assert.equal(bridge.fetchEntry(name, 'pass', 'x'),
    '{"data": {"edited": "0", "name": "x", "properties": {"notes": "n\\u2028", "password": "", "username": ""}}, "status": "success"}');
});

test('a second createEntry of a name fails with the database name left empty', () => {
  const name = newDatabase();
  bridge.createEntry(name, 'pass', '{"entry_name": "mail"}');
  const before = fileBytes(name);
  assert.equal(bridge.createEntry(name, 'pass', '{"entry_name": "mail", "username": "other"}'),
    '{"error": "An entry with name \\"mail\\" already exists in database \\"\\".", "status": "error", "type": "entry_already_exists"}');
  assert.deepEqual(fileBytes(name), before);
});

test('createEntry echoes the entry_name value of whatever type, storing under ""', () => {
  const cases = [
    ['{"username": "u"}', 'null'],
    ['{"entry_name": 42}', '42'],
    ['{"entry_name": 1.5}', '1.5'],
    ['{"entry_name": {"b": [true, null], "a": "x"}}', '{"a": "x", "b": [true, null]}'],
    ['[1, 2]', 'null'],
  ];
  for (const [data, echoed] of cases) {
    const name = newDatabase();
    assert.equal(bridge.createEntry(name, 'pass', data), `{"data": ${echoed}, "status": "success"}`, data);
    assert.equal(bridge.fetchEntries(name, 'pass'), '{"data": [""], "status": "success"}', data);
  }
});

test('an echoed whole number beyond 2^53 is written so that the module reads it back', () => {
  const cases = [
    ['18446744073709551615', '1.8446744073709552e+19'],
    ['1e308', '1e+308'],
    ['9007199254740992', '9007199254740992'],
  ];
  for (const [number, echoed] of cases) {
    const name = newDatabase();
    const answer = bridge.createEntry(name, 'pass', `{"entry_name": ${number}}`);
    assert.equal(answer, `{"data": ${echoed}, "status": "success"}`, number);
    // The echo as entry data again: the same number, the same text.
    assert.equal(bridge.createEntry(newDatabase(), 'pass', `{"entry_name": ${echoed}}`), answer, number);
  }
});

test('a failure message cut at its limit ends on a whole character', () => {
  const name = newDatabase();
  const data = JSON.stringify({ entry_name: 'a'.repeat(8170) + '\u00e9' });
  bridge.createEntry(name, 'pass', data);
  const answer = JSON.parse(bridge.createEntry(name, 'pass', data));
  assert.equal(answer.type, 'entry_already_exists');
  assert.equal(answer.error, 'An entry with name "' + 'a'.repeat(8170));
});

test('entry data that is not JSON is refused, and nothing is written', () => {
  const name = newDatabase();
  bridge.createEntry(name, 'pass', '{"entry_name": "mail"}');
  const before = fileBytes(name);
  for (const data of ['abc', '', '{"entry_name": "x"} trailing', '{"a": 1,}']) {
    assert.equal(bridge.createEntry(name, 'pass', data), badEntryData, data);
    assert.equal(bridge.editEntry(name, 'pass', data), badEntryData, data);
  }
  assert.deepEqual(fileBytes(name), before);
});

test('a wrong passphrase is "Could not access database" for every entry call, even with bad data', () => {
  const name = newDatabase();
  bridge.createEntry(name, 'pass', '{"entry_name": "mail"}');
  const before = fileBytes(name);
  assert.equal(bridge.fetchEntries(name, 'wrong'), accessFailure('invalid'));
  assert.equal(bridge.fetchEntry(name, 'wrong', 'mail'), accessFailure('db_error'));
  assert.equal(bridge.createEntry(name, 'wrong', '{"entry_name": "new"}'), accessFailure('db_error'));
  assert.equal(bridge.createEntry(name, 'wrong', 'abc'), accessFailure('db_error'));
  assert.equal(bridge.editEntry(name, 'wrong', 'abc'), accessFailure('db_error'));
  assert.deepEqual(fileBytes(name), before);
});

test('missing and short files give "Could not access database" too', () => {
  const missing = freshName('missing');
  assert.equal(bridge.fetchEntries(missing, 'pass'), accessFailure('invalid'));
  assert.equal(bridge.createEntry(missing, 'pass', '{}'), accessFailure('db_error'));
  assert.equal(fs.existsSync(fileOf(missing)), false);
  const short = newDatabase();
  fs.truncateSync(fileOf(short), 50);
  assert.equal(bridge.fetchEntry(short, 'pass', 'x'), accessFailure('db_error'));
  assert.equal(bridge.editEntry(short, 'pass', '{}'), accessFailure('db_error'));
});

test('a sealed JSON text that is not a document: fetchEntries lists nothing, odd actions give null', () => {
  const name = freshName('raw');
  bridge.writeData(name, 'pass', '[1, 2]');
  assert.equal(bridge.fetchEntries(name, 'pass'), '{"data": [], "status": "success"}');
  bridge.writeData(name, 'pass', '{"log": [{"action": "add"}]}');
  assert.equal(bridge.fetchEntries(name, 'pass'), 'null');
  throwsCode(assert, () => bridge.fetchEntry(name, 'pass', 'x'), 'database_load_error');
});

test('editEntry replaces an existing entry whole and answers with the entry given', () => {
  const name = newDatabase();
  bridge.createEntry(name, 'pass', '{"entry_name": "mail", "username": "u", "password": "p", "notes": "n"}');
  assert.equal(bridge.editEntry(name, 'pass', '{"entry_name": "mail", "password": "new"}'),
    '{"data": {"edited": "0", "name": "mail", "properties": {"notes": "", "password": "new", "username": ""}}, "status": "success"}');
  assert.equal(bridge.fetchEntry(name, 'pass', 'mail'),
    '{"data": {"edited": "0", "name": "mail", "properties": {"notes": "", "password": "new", "username": ""}}, "status": "success"}');
});

test('entries that do not exist: fetchEntry and editEntry fail and write nothing', () => {
  const name = newDatabase();
  bridge.createEntry(name, 'pass', '{"entry_name": "Mail"}');
  const before = fileBytes(name);
  const missing = '{"error": "Could not find an entry with name \\"mail\\" in database \\"\\".", "status": "error", "type": "entry_does_not_exist"}';
  assert.equal(bridge.fetchEntry(name, 'pass', 'mail'), missing);
  assert.equal(bridge.editEntry(name, 'pass', '{"entry_name": "mail"}'), missing);
  assert.deepEqual(fileBytes(name), before);
});

test('a very long entry name is cut to 8191 bytes in the message', () => {
  const name = newDatabase();
  const long = 'n'.repeat(9000);
  const result = JSON.parse(bridge.fetchEntry(name, 'pass', long));
  assert.equal(result.type, 'entry_does_not_exist');
  assert.equal(Buffer.byteLength(result.error), 8191);
  assert.ok(result.error.startsWith('Could not find an entry with name "nnn'));
  assert.ok(result.error.endsWith('n'));
});

test('names are listed in byte order and matched case-sensitively', () => {
  const name = newDatabase();
  for (const entry of ['b', 'a', 'B', 'ab', 'é']) {
    bridge.createEntry(name, 'pass', JSON.stringify({ entry_name: entry }));
  }
  assert.equal(bridge.fetchEntries(name, 'pass'), '{"data": ["B", "a", "ab", "b", "é"], "status": "success"}');
});

test('every save keeps the salt, changes the nonce and appends one linked log record', () => {
  const name = newDatabase();
  const states = [fileBytes(name)];
  bridge.createEntry(name, 'pass', '{"entry_name": "a"}');
  states.push(fileBytes(name));
  bridge.editEntry(name, 'pass', '{"entry_name": "a", "notes": "n"}');
  states.push(fileBytes(name));
  for (let i = 1; i < states.length; i += 1) {
    assert.deepEqual(states[i].subarray(0, 23), states[0].subarray(0, 23));
    assert.notDeepEqual(states[i].subarray(23, 47), states[i - 1].subarray(23, 47));
  }
  const document = JSON.parse(bridge.readData(name, 'pass'));
  assert.deepEqual(document.log.map((record) => record.action), ['ADD', 'UPDATE']);
  assert.equal(document.log[0].parent_id, '');
  assert.equal(document.log[1].parent_id, document.log[0].id);
  assert.match(document.log[0].id, /^[0-9a-f]{32}$/);
  assert.ok(BigInt(document.edited) >= BigInt(document.log[1].t));
});
