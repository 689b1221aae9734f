'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const { bridge, fileOf, freshName, throwsCode } = require('./support');

const conflict = '{"passphrase_conflict": true, "push_pending": false, "status": "error"}';
const merged = (pushPending) => `{"passphrase_conflict": false, "push_pending": ${pushPending}, "status": "success"}`;

function databaseWith(passphrase, ...entryNames) {
  const name = freshName('sync');
  assert.equal(bridge.createDB(name, passphrase), true);
  for (const entry of entryNames) add(name, passphrase, entry);
  return name;
}

function add(name, passphrase, entry, username = '') {
  const result = bridge.createEntry(name, passphrase, JSON.stringify({ entry_name: entry, username }));
  assert.equal(JSON.parse(result).status, 'success', result);
}

// The two transport texts of a database file.
function remoteCopy(name) {
  return { salt: bridge.fetchSalt(name), content: bridge.fetchEncrypted(name) };
}

function mergeFrom(local, passphrase, remotePassphrase, remote) {
  const { salt, content } = remoteCopy(remote);
  return bridge.mergeDb(local, passphrase, remotePassphrase, salt, content);
}

function entries(name, passphrase) {
  return JSON.parse(bridge.fetchEntries(name, passphrase)).data
    .map((entry) => JSON.parse(bridge.fetchEntry(name, passphrase, entry)).data);
}

test('fetchEncrypted and fetchSalt rebuild the file byte for byte under another name', () => {
  const original = databaseWith('pass', 'mail');
  const { salt, content } = remoteCopy(original);
  assert.deepEqual(Buffer.from(content, 'base64'), fs.readFileSync(fileOf(original)).subarray(23));
  const copy = `${freshName('copy')}\\nested`;
  assert.equal(bridge.createDbFromRemote(copy, salt, content), true);
  assert.deepEqual(fs.readFileSync(fileOf(copy)), fs.readFileSync(fileOf(original)));
  assert.equal(bridge.fetchEntries(copy, 'pass'), '{"data": ["mail"], "status": "success"}');
});

test('createDbFromRemote replaces an existing database, and opens nothing', () => {
  const target = databaseWith('target', 'old');
  const { salt } = remoteCopy(target);
  const arbitrary = Buffer.alloc(40, 7).toString('base64');
  assert.equal(bridge.createDbFromRemote(target, salt, arbitrary), true);
  assert.equal(bridge.checkKey(target, 'target'), false);
  assert.equal(fs.statSync(fileOf(target)).size, 7 + 16 + 40);
});

test('bad transport texts fail before anything is written', () => {
  const local = databaseWith('pass', 'mail');
  const before = fs.readFileSync(fileOf(local));
  const { salt, content } = remoteCopy(local);
  const target = freshName('never-written');
  const cases = [
    [salt, 'QQ', 'base64_decode_error', 'Incorrect padding'],
    ['QQ', 'QQ', 'base64_decode_error', 'Incorrect padding'],
    ['=', content, 'base64_decode_error', 'Leading padding not allowed'],
    [salt, Buffer.alloc(23).toString('base64'), 'invalid_sealed_data'],
    [Buffer.alloc(15).toString('base64'), content, 'invalid_salt'],
    [Buffer.alloc(17).toString('base64'), content, 'invalid_salt'],
  ];
  for (const [saltText, contentText, code, message] of cases) {
    const fromRemote = throwsCode(assert, () => bridge.createDbFromRemote(target, saltText, contentText), code);
    const merge = throwsCode(assert, () => bridge.mergeDb(local, 'pass', 'pass', saltText, contentText), code);
    if (message) {
      assert.equal(fromRemote.message, message);
      assert.equal(merge.message, message);
    }
  }
  assert.equal(fs.existsSync(fileOf(target)), false);
  assert.deepEqual(fs.readFileSync(fileOf(local)), before);
});

test('fetchEncrypted fails for a missing or short file', () => {
  throwsCode(assert, () => bridge.fetchEncrypted(freshName('missing')), 'ENOENT');
  const short = databaseWith('pass');
  fs.truncateSync(fileOf(short), 46);
  throwsCode(assert, () => bridge.fetchEncrypted(short), 'invalid_sealed_data');
});

test('a remote copy that does not open is a passphrase conflict, and the local file stays', () => {
  const local = databaseWith('pass', 'mail');
  const remote = databaseWith('remote', 'other');
  const before = fs.readFileSync(fileOf(local));
  assert.equal(mergeFrom(local, 'pass', 'wrong', remote), conflict);
  assert.equal(mergeFrom(local, 'wrong too', 'wrong', remote), conflict);
  // A sealed empty text opens, but is no document.
  const empty = freshName('empty');
  bridge.writeData(empty, 'remote', '');
  assert.equal(mergeFrom(local, 'pass', 'remote', empty), conflict);
  // A ciphertext shorter than its tag cannot even be opened.
  const { salt } = remoteCopy(remote);
  throwsCode(assert, () => bridge.mergeDb(local, 'pass', 'remote', salt, Buffer.alloc(30).toString('base64')),
    'invalid_sealed_data');
  assert.deepEqual(fs.readFileSync(fileOf(local)), before);
});

test('a local database that does not open makes mergeDb fail and write nothing', () => {
  const remote = databaseWith('remote', 'other');
  const local = databaseWith('pass', 'mail');
  const before = fs.readFileSync(fileOf(local));
  throwsCode(assert, () => mergeFrom(local, 'wrong', 'remote', remote), 'database_load_error');
  assert.deepEqual(fs.readFileSync(fileOf(local)), before);
  const missing = freshName('missing');
  throwsCode(assert, () => mergeFrom(missing, 'pass', 'remote', remote), 'ENOENT');
  assert.equal(fs.existsSync(fileOf(missing)), false);
});

test('merging a database with its own copy changes only the nonce', () => {
  const name = databaseWith('pass', 'a', 'b');
  const before = fs.readFileSync(fileOf(name));
  const { log } = JSON.parse(bridge.readData(name, 'pass'));
  assert.equal(mergeFrom(name, 'pass', 'pass', name), merged(false));
  const after = fs.readFileSync(fileOf(name));
  assert.deepEqual(after.subarray(0, 23), before.subarray(0, 23));
  assert.notDeepEqual(after.subarray(23, 47), before.subarray(23, 47));
  assert.deepEqual(JSON.parse(bridge.readData(name, 'pass')).log, log);
});

test('after a merge the local database takes over the remote passphrase and salt', () => {
  const local = databaseWith('local', 'mine');
  const remote = databaseWith('remote', 'theirs');
  assert.equal(mergeFrom(local, 'local', 'remote', remote), merged(true));
  assert.equal(bridge.checkKey(local, 'local'), false);
  assert.equal(bridge.checkKey(local, 'remote'), true);
  assert.equal(bridge.fetchSalt(local), bridge.fetchSalt(remote));
  assert.equal(bridge.fetchEntries(local, 'remote'), '{"data": ["mine", "theirs"], "status": "success"}');
});

test('push_pending tells whether the local side held records the remote copy lacked', () => {
  const origin = databaseWith('pass', 'shared');
  const device = freshName('device');
  bridge.createDbFromRemote(device, bridge.fetchSalt(origin), bridge.fetchEncrypted(origin));

  // Remote-only changes: nothing to push, and the remote change arrives.
  add(origin, 'pass', 'from-origin');
  assert.equal(mergeFrom(device, 'pass', 'pass', origin), merged(false));
  assert.equal(bridge.fetchEntries(device, 'pass'), '{"data": ["from-origin", "shared"], "status": "success"}');

  // A local change since the last merge: something to push.
  add(device, 'pass', 'from-device');
  assert.equal(mergeFrom(device, 'pass', 'pass', origin), merged(true));

  // Unrelated databases merge too; push pending unless the local log was empty.
  assert.equal(mergeFrom(databaseWith('pass', 'x'), 'pass', 'pass', databaseWith('pass', 'y')), merged(true));
  assert.equal(mergeFrom(databaseWith('pass'), 'pass', 'pass', databaseWith('pass', 'y')), merged(false));
});

test('two devices that edit independently and exchange copies end with the same entries', () => {
  const laptop = databaseWith('laptop', 'mail', 'bank');
  const phone = freshName('phone');
  bridge.createDbFromRemote(phone, bridge.fetchSalt(laptop), bridge.fetchEncrypted(laptop));

  add(laptop, 'laptop', 'laptop-only', 'l');
  add(phone, 'laptop', 'phone-only', 'p');
  bridge.editEntry(laptop, 'laptop', '{"entry_name": "mail", "username": "from-laptop"}');
  bridge.editEntry(phone, 'laptop', '{"entry_name": "mail", "username": "from-phone"}');

  // The phone pulls the laptop's copy, then the laptop pulls the merged phone copy.
  assert.equal(mergeFrom(phone, 'laptop', 'laptop', laptop), merged(true));
  // The phone's copy holds every change of the laptop, even where the phone
  // relinked it behind its own: nothing is left to push.
  assert.equal(mergeFrom(laptop, 'laptop', 'laptop', phone), merged(false));

  const onLaptop = entries(laptop, 'laptop');
  assert.deepEqual(onLaptop.map((entry) => entry.name), ['bank', 'laptop-only', 'mail', 'phone-only']);
  assert.deepEqual(entries(phone, 'laptop'), onLaptop);
  // The later edit of the shared entry wins on both.
  assert.equal(onLaptop.find((entry) => entry.name === 'mail').properties.username, 'from-phone');
});
