'use strict';
// Names at the edges of what Windows keeps apart, on node.exe under Wine: a
// name too long for the file system fails at once with the code Linux gives
// it, a lock file that cannot be opened fails at once with the access error,
// and under a double-byte ANSI code page (932) names that would share a file
// are refused before anything is opened.
//
// Run by scripts/windows/test.sh, which names node.exe, the Windows copy of
// the package, the storage root in the Wine prefix and the directory of the
// Japanese locale it made for Wine in BRIDGE_WINDOWS_NODE,
// BRIDGE_WINDOWS_PACKAGE, BRIDGE_WINDOWS_DATA_ROOT and BRIDGE_WINDOWS_LOCALES.
const test = require('node:test');
const assert = require('node:assert/strict');
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const { BRIDGE_WINDOWS_NODE: nodeExe, BRIDGE_WINDOWS_PACKAGE: windowsPackage,
  BRIDGE_WINDOWS_DATA_ROOT: dataRoot, BRIDGE_WINDOWS_LOCALES: locales } = process.env;
const missing = !nodeExe || !windowsPackage || !dataRoot || !locales;
const skip = missing ? 'run by scripts/windows/test.sh (make test-windows)' : false;

const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'bridge-names-'));
process.on('exit', () => fs.rmSync(scratch, { recursive: true, force: true }));
// The Linux module, for the answers Linux gives, under a storage root of its own.
process.env.XDG_DATA_HOME = path.join(scratch, 'linux');
const linux = missing ? null : require('../..');
const windowsBase = missing ? '' : path.join(dataRoot, 'zuvuroridur');

// Runs fn(bridge, ...args) in node.exe with the Windows module, with the
// given variables in Wine's environment, and gives its result.
function onWindows(env, fn, ...args) {
  const script = `const bridge = require(${JSON.stringify(windowsPackage)});
    const { execFileSync } = require('node:child_process');
    const ansiCodePage = () => execFileSync('reg',
      ['query', 'HKLM\\\\SYSTEM\\\\CurrentControlSet\\\\Control\\\\Nls\\\\CodePage', '/v', 'ACP'],
      { encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore'] }).match(/ACP\\s+REG_SZ\\s+(\\d+)/)[1];
    const result = (${fn})(bridge, ansiCodePage, ...${JSON.stringify(args)});
    process.stdout.write(JSON.stringify(result === undefined ? null : result));`;
  const out = path.join(scratch, 'out');
  const err = path.join(scratch, 'err');
  const status = spawnSync('/usr/lib/wine/wine64', [nodeExe, '-e', script],
    { env: { ...process.env, ...env }, stdio: ['ignore', fs.openSync(out, 'w'), fs.openSync(err, 'w')] }).status;
  assert.equal(status, 0, fs.readFileSync(err, 'utf8'));
  return JSON.parse(fs.readFileSync(out, 'utf8'));
}

// Every saving call on name, each answer (a value or an error's code) with
// the milliseconds it took.
function saveAll(bridge, name, salt, content) {
  const answer = (fn) => {
    const started = process.hrtime.bigint();
    let result;
    try {
      result = { value: fn() };
    } catch (error) {
      result = { code: error.code };
    }
    return { ...result, ms: Number(process.hrtime.bigint() - started) / 1e6 };
  };
  const key = 'names passphrase';
  return {
    createDB: answer(() => bridge.createDB(name, key)),
    createDbFromRemote: answer(() => bridge.createDbFromRemote(name, salt, content)),
    writeData: answer(() => bridge.writeData(name, key, 'text')),
    databaseExists: answer(() => bridge.databaseExists(name)),
  };
}

let counter = 0;
const freshDirectory = () => `/names-${process.pid}-${++counter}`;

test('names too long for the file system fail at once, with the answers Linux gives', { skip }, (t) => {
  const source = '/names-source';
  assert.equal(linux.createDB(source, 'source'), true);
  const salt = linux.fetchSalt(source);
  const content = linux.fetchEncrypted(source);
  // 241: the temporary file (15 characters more) is one too long; 250: the
  // lock file too; 256: the file itself.
  const names = [240, 241, 248, 249, 250, 255, 256].map((length) => `${freshDirectory()}/${'n'.repeat(length)}`);
  const windows = onWindows({}, (bridge, _, names, salt, content, save) => {
    const saveAll = eval(`(${save})`);
    return names.map((name) => saveAll(bridge, name, salt, content));
  }, names, salt, content, saveAll.toString());
  names.forEach((name, index) => {
    const expected = saveAll(linux, name, salt, content);
    for (const [call, answer] of Object.entries(windows[index])) {
      const length = name.length - name.lastIndexOf('/') - 1;
      const { ms, ...result } = answer;
      const { ms: _, ...linuxResult } = expected[call];
      assert.deepEqual(result, linuxResult, `${call} of a ${length}-character name`);
      assert.notEqual(result.code, 'database_busy');
      if (call === 'createDbFromRemote') {
        // It derives no key: what it takes is the file system's answer alone.
        assert.ok(ms < 100, `${call} of a ${length}-character name took ${ms} ms`);
        t.diagnostic(`${length} characters: createDbFromRemote ${result.code ?? result.value} in ${ms.toFixed(1)} ms`);
      }
    }
  });
  assert.equal(windows[0].createDB.value, true);
  assert.equal(windows[2].createDbFromRemote.code, 'ENAMETOOLONG');
  assert.equal(windows[4].createDB.value, false);
});

test('a lock file that cannot be opened fails a save at once with EACCES, not database_busy', { skip }, () => {
  const name = `${freshDirectory()}/db`;
  const outcome = onWindows({}, (bridge, _, name) => {
    bridge.createDB(name, 'key');
    return name;
  }, name);
  assert.equal(outcome, name);
  // A directory where the lock file would be.
  fs.mkdirSync(path.join(windowsBase, path.dirname(name), `.db\x7flock`));
  const answer = onWindows({}, (bridge, _, name) => {
    const started = Date.now();
    try {
      bridge.createEntry(name, 'key', '{"entry_name": "e"}');
      return { saved: true };
    } catch (error) {
      return { code: error.code, ms: Date.now() - started };
    }
  }, name);
  assert.equal(answer.code, 'EACCES', JSON.stringify(answer));
  assert.ok(answer.ms < 2000, `took ${answer.ms} ms`);
});

test('under code page 932 names that would share a file are refused before anything is opened', { skip }, () => {
  const directory = freshDirectory();
  const japanese = { LC_ALL: 'ja_JP.UTF-8', LOCPATH: locales };
  const seen = onWindows(japanese, (bridge, ansiCodePage, directory) => {
    const codes = {};
    for (const last of ['\u00c1', '\u00c3', '\u30c1/x']) {
      const name = `${directory}/${last}`;
      codes[last] = [() => bridge.writeData(name, 'key', 'text'), () => bridge.createDB(name, 'key'),
        () => bridge.databaseExists(name)].map((call) => {
        try {
          return { value: call() };
        } catch (error) {
          return error.code;
        }
      });
    }
    // "é" is two bytes that 932 keeps: two half-width katakana.
    const kept = bridge.writeData(`${directory}/caf\u00e9`, 'key', 'kept');
    return { codePage: ansiCodePage(), codes, kept, read: bridge.readData(`${directory}/caf\u00e9`, 'key') };
  }, directory);
  assert.equal(seen.codePage, '932');
  for (const [last, codes] of Object.entries(seen.codes)) {
    assert.deepEqual(codes, ['invalid_name', 'invalid_name', 'invalid_name'], last);
  }
  assert.deepEqual([seen.kept, seen.read], [true, 'kept']);
  // Only the kept name's file is there, under the name 932 reads its bytes as.
  assert.deepEqual(fs.readdirSync(path.join(windowsBase, directory)), ['caf\uff83\uff69']);
});
