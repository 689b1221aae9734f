'use strict';
// The files are the same bytes on both platforms: a database and a data file
// that the Linux module writes open in the Windows module (node.exe under
// Wine), are changed there, and open again in the Linux module; and the other
// way round. Both modules share one directory: the Windows storage root in
// the Wine prefix is the Linux module's XDG_DATA_HOME here.
//
// Run by scripts/windows/test.sh, which names node.exe, the Windows copy of
// the package and that directory in BRIDGE_WINDOWS_NODE,
// BRIDGE_WINDOWS_PACKAGE and BRIDGE_WINDOWS_DATA_ROOT.
const test = require('node:test');
const assert = require('node:assert/strict');
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const { BRIDGE_WINDOWS_NODE: nodeExe, BRIDGE_WINDOWS_PACKAGE: windowsPackage,
  BRIDGE_WINDOWS_DATA_ROOT: dataRoot } = process.env;
const missing = !nodeExe || !windowsPackage || !dataRoot;
const skip = missing ? 'run by scripts/windows/test.sh (make test-windows)' : false;

if (!missing) process.env.XDG_DATA_HOME = dataRoot;
const linux = missing ? null : require('../..');
const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'bridge-crossing-'));
process.on('exit', () => fs.rmSync(scratch, { recursive: true, force: true }));

// Runs fn(bridge, ...args) in node.exe with the Windows module and gives its
// result. Its standard streams are files: node.exe cannot write to a Unix pipe.
function onWindows(fn, ...args) {
  const script = `const bridge = require(${JSON.stringify(windowsPackage)});
    const result = (${fn})(bridge, ...${JSON.stringify(args)});
    process.stdout.write(JSON.stringify(result === undefined ? null : result));`;
  const out = path.join(scratch, 'out');
  const err = path.join(scratch, 'err');
  const status = spawnSync('/usr/lib/wine/wine64', [nodeExe, '-e', script],
    { stdio: ['ignore', fs.openSync(out, 'w'), fs.openSync(err, 'w')] }).status;
  assert.equal(status, 0, fs.readFileSync(err, 'utf8'));
  return JSON.parse(fs.readFileSync(out, 'utf8'));
}

const passphrase = 'crossing passphrase';
const entry = (name) => JSON.stringify({ entry_name: name, username: `${name} user`, password: `${name} pw` });
const namesIn = (bridge, name, key) => JSON.parse(bridge.fetchEntries(name, key)).data;

let counter = 0;
const freshName = (label) => `/crossing-${label}-${process.pid}-${++counter}`;

test('a database made on Linux opens, changes and saves on Windows, and opens on Linux again', { skip }, () => {
  const name = freshName('linux');
  assert.equal(linux.createDB(name, passphrase), true);
  linux.createEntry(name, passphrase, entry('from linux'));
  const salt = linux.fetchSalt(name);

  const seen = onWindows((bridge, name, key, data) => {
    const before = JSON.parse(bridge.fetchEntries(name, key)).data;
    bridge.createEntry(name, key, data);
    return { before, salt: bridge.fetchSalt(name), key: bridge.checkKey(name, key) };
  }, name, passphrase, entry('from windows'));

  assert.deepEqual(seen, { before: ['from linux'], salt, key: true });
  assert.deepEqual(namesIn(linux, name, passphrase), ['from linux', 'from windows']);
  assert.equal(JSON.parse(linux.fetchEntry(name, passphrase, 'from windows')).data.properties.username,
    'from windows user');
});

test('a database and a data file made on Windows open on Linux', { skip }, () => {
  const name = freshName('windows');
  const data = freshName('windows-data');
  onWindows((bridge, name, data, key, first) => {
    bridge.createDB(name, key);
    bridge.createEntry(name, key, first);
    bridge.writeData(data, key, 'text written on windows');
  }, name, data, passphrase, entry('made on windows'));

  assert.deepEqual(namesIn(linux, name, passphrase), ['made on windows']);
  assert.equal(linux.readData(data, passphrase), 'text written on windows');
  assert.equal(linux.checkKey(name, 'another passphrase'), false);
});

test('sync texts carry changes across: a Linux copy made and changed on Windows merges back on Linux', { skip }, () => {
  const name = freshName('sync');
  assert.equal(linux.createDB(name, passphrase), true);
  linux.createEntry(name, passphrase, entry('shared'));
  const copy = freshName('sync-copy');
  const texts = onWindows((bridge, copy, key, salt, content, added) => {
    bridge.createDbFromRemote(copy, salt, content);
    bridge.createEntry(copy, key, added);
    return { salt: bridge.fetchSalt(copy), content: bridge.fetchEncrypted(copy) };
  }, copy, passphrase, linux.fetchSalt(name), linux.fetchEncrypted(name), entry('added on windows'));

  linux.mergeDb(name, passphrase, passphrase, texts.salt, texts.content);
  assert.deepEqual(namesIn(linux, name, passphrase), ['added on windows', 'shared']);
  const data = freshName('data');
  assert.equal(linux.writeData(data, passphrase, 'linux text'), true);
  assert.equal(onWindows((bridge, data, key) => bridge.readData(data, key), data, passphrase), 'linux text');
});
