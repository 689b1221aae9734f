'use strict';
// A call checks its name before anything else: a bad name is refused before a
// key is derived, a file read or written, or any other argument looked at.
// createEntry and editEntry check entry data and document in the same order.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { bridge, root, storageBase, freshName, skipOnWindows } = require('./support');
const { filesBelow, snapshot, ageAccessTimes, readSinceAged } = require('./helpers/files');

const passphrase = 'pass';

// Bad names, and the file each would reach if it were not refused: escaping
// names climb to the storage root; a name cut at its NUL ends before it.
const badNames = {
  '/../x': path.join(root, 'x'),
  '\\..\\x': path.join(root, 'x'),
  '/a/../../x': path.join(root, 'x'),
  '/..': root,
  'x\0y': `${storageBase}x`,
  '/y\0': path.join(storageBase, 'y'),
};
const reachable = [...new Set(Object.values(badNames))].filter((file) => file !== root);

// Every call that takes a name, with the other arguments each way they can be
// good or bad. Remote texts come from a real database.
function argumentLists(remote) {
  const shortSalt = Buffer.alloc(15).toString('base64');
  const shortSealed = Buffer.alloc(23).toString('base64');
  const transports = [
    [remote.salt, remote.content], ['!!', remote.content], [remote.salt, 'QQ'],
    [shortSalt, remote.content], [remote.salt, shortSealed],
  ];
  const entryData = ['{"entry_name": "e"}', 'not json', ''];
  return {
    createDB: [[passphrase]],
    databaseExists: [[]],
    fetchEntries: [[passphrase], ['wrong']],
    fetchEntry: [[passphrase, 'e'], ['wrong', 'e']],
    createEntry: entryData.flatMap((data) => [[passphrase, data], ['wrong', data]]),
    editEntry: entryData.flatMap((data) => [[passphrase, data], ['wrong', data]]),
    checkKey: [[passphrase]],
    fetchSalt: [[]],
    fetchEncrypted: [[]],
    mergeDb: transports.flatMap((texts) => [[passphrase, passphrase, ...texts], [passphrase, 'wrong', ...texts]]),
    createDbFromRemote: transports,
    writeData: [[passphrase, 'text']],
    readData: [[passphrase], ['wrong']],
  };
}

// What would be at the reachable files if a call went looking there.
const surroundings = {
  'nothing': () => {},
  'directories': () => reachable.forEach((file) => fs.mkdirSync(file)),
  'databases that open': (remoteFile) => reachable.forEach((file) => fs.copyFileSync(remoteFile, file)),
};

// The shortest of three runs, in milliseconds: one slow run is the machine, not the call.
function fastestRun(fn) {
  let fastest = Infinity;
  for (let run = 0; run < 3; run += 1) {
    const start = process.hrtime.bigint();
    fn();
    fastest = Math.min(fastest, Number(process.hrtime.bigint() - start) / 1e6);
  }
  return fastest;
}

function refusal(fn) {
  try {
    fn();
  } catch (error) {
    return error.code;
  }
  return 'no error';
}

for (const [what, surround] of Object.entries(surroundings)) {
  test(`a bad name is refused first, with ${what} where it leads`,
    skipOnWindows('Wine sets no access time, by which the test sees reads'), (t) => {
    const remoteName = freshName('remote');
    assert.equal(bridge.createDB(remoteName, passphrase), true);
    bridge.createEntry(remoteName, passphrase, '{"entry_name": "e"}');
    const remote = { salt: bridge.fetchSalt(remoteName), content: bridge.fetchEncrypted(remoteName) };
    const keyDerivationMs = fastestRun(() => assert.equal(bridge.checkKey(remoteName, passphrase), true));
    surround(path.join(storageBase, remoteName));
    t.after(() => reachable.forEach((file) => fs.rmSync(file, { recursive: true, force: true })));
    const files = filesBelow(root);
    // Aging rounds modification times to the millisecond; the snapshot reads every file.
    ageAccessTimes(files);
    const before = snapshot(root);
    ageAccessTimes(files);

    const faults = [];
    for (const [call, lists] of Object.entries(argumentLists(remote))) {
      for (const badName of Object.keys(badNames)) {
        for (const rest of lists) {
          const args = [badName, ...rest];
          const described = `${call}(${JSON.stringify(args).slice(0, 60)}...)`;
          let code;
          const ms = fastestRun(() => { code = refusal(() => bridge[call](...args)); });
          if (code !== 'invalid_name') faults.push(`${described}: ${code}`);
          // A key derivation costs tens of milliseconds; a refusal, microseconds.
          if (ms >= keyDerivationMs / 4) faults.push(`${described}: ${ms} ms, a key derivation ${keyDerivationMs} ms`);
        }
      }
    }
    assert.deepEqual(faults, []);
    assert.deepEqual(readSinceAged(files), [], 'files read');
    assert.deepEqual(snapshot(root), before, 'files written');
    // Whether this file system records reads at all: if not, the check of reads proved nothing.
    fs.readFileSync(files[0]);
    if (readSinceAged(files).length === 0) t.diagnostic('this file system does not record reads');
  });
}

test('createEntry and editEntry give the same answer when both entry data and document are bad', () => {
  const outcome = (fn) => {
    try {
      return fn();
    } catch (error) {
      return `threw ${error.code}`;
    }
  };
  const documents = ['{"log": [{"action": "add"}]}', '{"log": [1]}'];
  const badData = ['abc', '', '{"entry_name": "x",}'];
  for (const document of documents) {
    const name = freshName('undocumented');
    bridge.writeData(name, passphrase, document);
    const file = path.join(storageBase, name);
    const bytes = fs.readFileSync(file);
    for (const data of badData) {
      const created = outcome(() => bridge.createEntry(name, passphrase, data));
      const edited = outcome(() => bridge.editEntry(name, passphrase, data));
      assert.equal(created, edited, `${document} with ${JSON.stringify(data)}`);
    }
    assert.deepEqual(fs.readFileSync(file), bytes);
  }
});
