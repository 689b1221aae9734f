'use strict';
// The Windows file system as scripts meet it on Windows (node.exe): several
// processes saving one database lose nothing, a save killed at any moment
// leaves a whole file and nothing the next save does not clear, names that
// Windows would read as another file are refused, and a name keeps the file
// that its bytes named when read in the ANSI code page.
const test = require('node:test');
const assert = require('node:assert/strict');
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { Worker, runTogether, sleep } = require('./helpers/processes');
const { textOf } = require('./helpers/generations');

const onWindows = process.platform === 'win32';
const skip = !onWindows && 'the Windows file system runs on Windows only';
const bridge = onWindows ? require('../..') : null;
const passphrase = 'windows passphrase';

// Where the module keeps its files on Windows: the storage root has no
// test-only setting there, so every test works in a directory of its own below it.
const storageBase = path.join(os.homedir(), 'AppData', 'Local', 'zuvuroridur');
const made = [];
let counter = 0;
function freshDirectory(label) {
  counter += 1;
  const name = `\\windows-${label}-${process.pid}-${counter}`;
  made.push(path.join(storageBase, name.slice(1)));
  return name;
}
const directoryOf = (name) => path.join(storageBase, name.slice(1));
process.on('exit', () => {
  for (const directory of made) fs.rmSync(directory, { recursive: true, force: true });
});

function throwsCode(fn, code) {
  assert.throws(fn, (error) => error.code === code);
}

function entryNames(name) {
  const listed = JSON.parse(bridge.fetchEntries(name, passphrase));
  assert.equal(listed.status, 'success');
  return listed.data;
}

test('four node.exe processes adding entries to one database lose none and leave no lock file', { skip }, async () => {
  const directory = freshDirectory('shared');
  const name = `${directory}\\db`;
  assert.equal(bridge.createDB(name, passphrase), true);
  // Some bulk, so that each rewrite takes a while.
  const bulk = { entry_name: 'bulk', notes: 'n'.repeat(256 * 1024) };
  assert.equal(JSON.parse(bridge.createEntry(name, passphrase, JSON.stringify(bulk))).status, 'success');
  const writers = [0, 1, 2, 3].map((index) => ({
    kind: 'addEntries', name, passphrase, prefix: `writer${index}`, count: 15,
  }));
  const reader = { kind: 'listRepeatedly', name, passphrase, count: 15 };
  for (const { worker, code } of await runTogether([...writers, reader])) {
    assert.equal(code, 0, worker.describe());
  }
  const expected = ['bulk'];
  for (const { prefix } of writers) {
    for (let index = 0; index < 15; index += 1) expected.push(`${prefix}-${index}`);
  }
  assert.deepEqual(entryNames(name), expected.sort());
  assert.deepEqual(fs.readdirSync(directoryOf(directory)), ['db']);
});

test('a save killed at any moment leaves the old or the new text, and the next save clears what it left', { skip }, async (t) => {
  const directory = freshDirectory('killed');
  const name = `${directory}\\data`;
  const size = 2 * 1024 * 1024;
  assert.equal(bridge.writeData(name, passphrase, textOf(0, size)), true);
  const kills = 12;
  let lastSaved = 0;
  let interrupted = 0;
  for (let kill = 0; kill <= kills; kill += 1) {
    const worker = new Worker({ kind: 'resumeDataSaves', name, passphrase, size });
    try {
      const found = Number(await worker.waitFor('found'));
      assert.ok(found === lastSaved || found === lastSaved + 1,
        `found generation ${found} after generation ${lastSaved} was saved`);
      await worker.waitFor('saved');
      // Its save removed the temporary file of the killed one; no lock file stays.
      assert.deepEqual(fs.readdirSync(directoryOf(directory)), ['data']);
      if (kill === kills) break;
      worker.go();
      // Every other kill waits for a temporary file, so that many land in the
      // short window between its creation and the rename.
      if (kill % 2 === 1) {
        const deadline = Date.now() + 3000;
        while (fs.readdirSync(directoryOf(directory)).length < 2 && Date.now() < deadline) await sleep(1);
      }
      await sleep(Math.random() * (kill % 2 === 1 ? 5 : 300));
      await worker.kill();
      if (fs.readdirSync(directoryOf(directory)).length > 1) interrupted += 1;
      lastSaved = worker.lastSaved;
    } finally {
      await worker.kill();
    }
  }
  t.diagnostic(`${kills} kills, ${interrupted} of them left a temporary file`);
});

test('names that Windows would read as another file are refused before anything is touched', { skip }, () => {
  const directory = freshDirectory('names');
  for (const last of ['NUL', 'con.txt', 'Com1', 'lpt9.db', 'x.', 'x ', 'a:b', 'a|b', 'a?b', 'a\x7fb']) {
    const name = `${directory}\\${last}`;
    throwsCode(() => bridge.writeData(name, passphrase, 'x'), 'invalid_name');
    throwsCode(() => bridge.createDB(name, passphrase), 'invalid_name');
    throwsCode(() => bridge.databaseExists(name), 'invalid_name');
  }
  throwsCode(() => bridge.writeData(`${directory}.\\file`, passphrase, 'x'), 'invalid_name');
  assert.equal(fs.existsSync(directoryOf(directory)), false);
});

// The system's ANSI code page, from the registry.
function ansiCodePage() {
  const output = execFileSync('reg', ['query', 'HKLM\\SYSTEM\\CurrentControlSet\\Control\\Nls\\CodePage', '/v', 'ACP'],
    { encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore'] });
  return output.match(/ACP\s+REG_SZ\s+(\d+)/)?.[1];
}

test('a name outside ASCII names the file its bytes name in the ANSI code page', { skip }, (t) => {
  if (ansiCodePage() !== '1252') {
    t.skip('the expected file name is worked out for the Western code page (1252) only');
    return;
  }
  const directory = freshDirectory('ansi');
  assert.equal(bridge.writeData(`${directory}\\café`, passphrase, 'text'), true);
  // The two UTF-8 bytes of "é" read as two characters of the code page.
  assert.deepEqual(fs.readdirSync(directoryOf(directory)), ['cafÃ©']);
  assert.equal(bridge.readData(`${directory}\\café`, passphrase), 'text');
});
