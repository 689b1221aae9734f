'use strict';
// After a working session, including failed calls and a save killed halfway,
// no passphrase and no plaintext is in any answer that reports a failure or in
// any file below the storage root, temporary files included.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { bridge, root, fileOf, freshName, skipOnWindows } = require('./support');
const { Worker } = require('./helpers/processes');
const { filesBelow } = require('./helpers/files');
const { textOf } = require('./helpers/generations');

const largeSize = 4 * 1024 * 1024;

const secrets = {
  localPassphrase: 'local-passphrase-c81f0e',
  remotePassphrase: 'remote-passphrase-5d27aa',
  dataPassphrase: 'data-passphrase-0b93e4',
  username: 'username-at-rest-66f1c2',
  firstPassword: 'first-password-a4e09b',
  editedPassword: 'edited-password-3fd158',
  notes: 'notes-at-rest-97b2d0',
  remotePassword: 'remote-password-e50c7f',
  refusedPassword: 'refused-password-18aa94',
  dataText: 'data-text-at-rest-2c6b31',
  largeText: 'large-text-at-rest-7e4f85 ',
};

function leaksIn(text) {
  return Object.entries(secrets).filter(([, secret]) => text.includes(secret.trim())).map(([what]) => what);
}

function thrownBy(fn) {
  try {
    fn();
  } catch (error) {
    return error;
  }
  return null;
}

// Saves a large data text in a child process and kills it while its temporary
// file holds part of the new sealed content; gives that file.
async function killedHalfway(name, passphrase) {
  const dir = path.dirname(fileOf(name));
  for (let attempt = 0; attempt < 20; attempt += 1) {
    const worker = new Worker({ kind: 'resumeDataSaves', name, passphrase, size: largeSize, body: secrets.largeText });
    try {
      await worker.waitFor('saved');
      worker.go();
      const deadline = Date.now() + 2000;
      while (Date.now() < deadline) {
        const partial = fs.readdirSync(dir).map((file) => path.join(dir, file))
          .find((file) => file !== fileOf(name) && fs.statSync(file, { throwIfNoEntry: false })?.size > 0);
        if (partial) {
          await worker.kill();
          if (fs.existsSync(partial)) return partial;
          break;
        }
        await new Promise(setImmediate);
      }
    } finally {
      await worker.kill();
    }
  }
  return assert.fail('no kill caught a save halfway');
}

test('no failure answer and no file holds a passphrase or a plaintext',
  skipOnWindows('under Wine a killed save leaves no temporary file to search'), async () => {
  const s = secrets;
  const database = freshName('session');
  assert.equal(bridge.createDB(database, s.localPassphrase), true);
  bridge.createEntry(database, s.localPassphrase, JSON.stringify({
    entry_name: 'mail', username: s.username, password: s.firstPassword, notes: s.notes,
  }));
  bridge.editEntry(database, s.localPassphrase, JSON.stringify({ entry_name: 'mail', password: s.editedPassword }));
  const remote = freshName('remote');
  assert.equal(bridge.createDB(remote, s.remotePassphrase), true);
  bridge.createEntry(remote, s.remotePassphrase, JSON.stringify({ entry_name: 'bank', password: s.remotePassword }));
  const salt = bridge.fetchSalt(remote);
  const content = bridge.fetchEncrypted(remote);
  assert.equal(JSON.parse(bridge.mergeDb(database, s.localPassphrase, s.remotePassphrase, salt, content)).status, 'success');
  assert.equal(bridge.createDbFromRemote(freshName('copy'), bridge.fetchSalt(database), bridge.fetchEncrypted(database)), true);
  const data = freshName('data');
  assert.equal(bridge.writeData(data, s.dataPassphrase, s.dataText), true);
  // A document that does not load, with secrets in it.
  const undocumented = freshName('undocumented');
  bridge.writeData(undocumented, s.dataPassphrase, JSON.stringify({ log: [{ action: 'add', password: s.firstPassword }] }));
  const large = `${freshName('large')}/file`;
  assert.equal(bridge.writeData(large, s.dataPassphrase, textOf(0, largeSize, s.largeText)), true);
  const leftover = await killedHalfway(large, s.dataPassphrase);

  const refusedEntry = JSON.stringify({ entry_name: 'mail', password: s.refusedPassword });
  const failedAnswers = {
    'entry data that is not JSON': () => bridge.createEntry(database, s.remotePassphrase, `${refusedEntry},`),
    'an edit that is not JSON': () => bridge.editEntry(database, s.remotePassphrase, `{"password": "${s.refusedPassword}"`),
    'an entry that exists': () => bridge.createEntry(database, s.remotePassphrase, refusedEntry),
    'an entry that does not exist': () => bridge.editEntry(database, s.remotePassphrase,
      JSON.stringify({ entry_name: 'missing', password: s.refusedPassword })),
    'a wrong passphrase': () => bridge.fetchEntry(database, s.localPassphrase, 'mail'),
    'a database that is missing': () => bridge.createEntry(freshName('missing'), s.localPassphrase, refusedEntry),
    'a remote copy that does not open': () => bridge.mergeDb(database, s.remotePassphrase, s.localPassphrase, salt, content),
  };
  for (const [what, call] of Object.entries(failedAnswers)) {
    const answer = call();
    assert.equal(JSON.parse(answer).status, 'error', `${what}: ${answer}`);
    assert.deepEqual(leaksIn(answer), [], `${what}: ${answer}`);
  }

  const blocker = freshName('blocker');
  bridge.writeData(blocker, s.dataPassphrase, 'x');
  const throwing = {
    'fetchEntry of a document that does not load': () => bridge.fetchEntry(undocumented, s.dataPassphrase, 'x'),
    'createEntry on a document that does not load': () => bridge.createEntry(undocumented, s.dataPassphrase, refusedEntry),
    'editEntry on a document that does not load': () => bridge.editEntry(undocumented, s.dataPassphrase, refusedEntry),
    'mergeDb into a document that does not load': () => bridge.mergeDb(undocumented, s.dataPassphrase, s.remotePassphrase, salt, content),
    'mergeDb with a wrong local passphrase': () => bridge.mergeDb(database, s.localPassphrase, s.remotePassphrase, salt, content),
    'content that is not base64': () => bridge.mergeDb(database, s.remotePassphrase, s.remotePassphrase, salt, `${s.dataText}=`),
    'a salt that is not base64': () => bridge.createDbFromRemote(freshName('never'), s.dataText, content),
    'a salt of the wrong size': () => bridge.mergeDb(database, s.remotePassphrase, s.remotePassphrase, Buffer.from(s.dataText).toString('base64'), content),
    'writeData below a file': () => bridge.writeData(`${blocker}/below`, s.dataPassphrase, s.dataText),
    'a name that climbs out': () => bridge.writeData('/../out', s.dataPassphrase, s.dataText),
    'a password too long': () => bridge.generatePassword(1e9, s.dataText),
    'a wrong argument type': () => bridge.writeData(data, s.dataPassphrase, 42),
  };
  for (const [what, call] of Object.entries(throwing)) {
    const error = thrownBy(call);
    assert.ok(error, `${what} did not throw`);
    const reported = `${error.name} ${error.message} ${error.code} ${error.stack}`;
    assert.deepEqual(leaksIn(reported), [], `${what}: ${reported}`);
  }

  const files = filesBelow(root);
  assert.ok(files.includes(leftover), 'the killed save left its temporary file');
  for (const name of [database, remote, data, large]) assert.ok(files.includes(fileOf(name)), name);
  for (const file of files) {
    assert.deepEqual(leaksIn(fs.readFileSync(file).toString('latin1')), [], file);
  }
});
