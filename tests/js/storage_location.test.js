'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { spawnSync } = require('node:child_process');
const { bridge, root, dataRoot, storageBase, fileOf, freshName, throwsCode, onWindows, skipOnWindows } = require('./support');

test('a leading separator puts the file inside the product directory', () => {
  for (const separator of ['/', '\\']) {
    const name = `${separator}inside-${separator === '/' ? 'slash' : 'backslash'}`;
    bridge.writeData(name, 'p', 'x');
    assert.ok(fs.existsSync(path.join(storageBase, name.slice(1))), name);
  }
});

test('a name without a separator makes a file beside the product directory', () => {
  bridge.writeData('beside', 'p', 'x');
  assert.ok(fs.existsSync(path.join(dataRoot, 'zuvuroridurbeside')));
});

test('databaseExists answers for files and directories alike', () => {
  const name = freshName('exists');
  assert.equal(bridge.databaseExists(name), false);
  bridge.writeData(`${name}\\sub\\file`, 'p', 'x');
  assert.equal(bridge.databaseExists(`${name}\\sub\\file`), true);
  assert.equal(bridge.databaseExists(`${name}/sub`), true);
  assert.equal(bridge.databaseExists(''), true);
  assert.equal(bridge.databaseExists(`${name}/sub/file/below-a-file`), false);
});

test('databaseExists follows symbolic links', skipOnWindows('Wine creates no symbolic links'), () => {
  const name = freshName('link');
  fs.mkdirSync(storageBase, { recursive: true });
  fs.symlinkSync(path.join(root, 'nowhere'), fileOf(name));
  assert.equal(bridge.databaseExists(name), false);
  fs.writeFileSync(path.join(root, 'nowhere'), 'x');
  assert.equal(bridge.databaseExists(name), true);
});

test('names that climb out of storage, or hold a NUL, are refused before anything is touched', () => {
  const refused = ['\\..\\other', '/../other', '/..', 'a/..', '\\..', 'x\0y', '/a/../../b'];
  for (const name of refused) {
    for (const call of [() => bridge.writeData(name, 'p', 'x'), () => bridge.databaseExists(name),
      () => bridge.readData(name, 'p'), () => bridge.fetchSalt(name)]) {
      throwsCode(assert, call, 'invalid_name');
    }
  }
  assert.equal(fs.existsSync(path.join(dataRoot, 'other')), false);
  // ".." that is not a whole component after a separator is an ordinary name.
  // (Windows refuses a component that ends in a dot: it would name another file.)
  for (const name of ['/..x', '/x..', '..', '/a..b/c'].filter((name) => !onWindows || !name.endsWith('.'))) {
    assert.equal(bridge.writeData(name, 'p', 'ok'), true, name);
    assert.equal(bridge.readData(name, 'p'), 'ok', name);
  }
});

// Runs a script in a child process with its own environment and returns its output.
function runWithEnv(env, script) {
  const result = spawnSync(process.execPath, ['-e', script], {
    env: { PATH: process.env.PATH, ...env }, encoding: 'utf8',
  });
  assert.equal(result.status, 0, result.stderr);
  return result.stdout;
}

test('the storage root is XDG_DATA_HOME when absolute, else HOME/.local/share', skipOnWindows('the Windows storage root is the logon user\'s AppData\\Local'), () => {
  const home = fs.mkdtempSync(path.join(os.tmpdir(), 'bridge-home-'));
  try {
    const modulePath = JSON.stringify(path.join(__dirname, '..', '..'));
    const write = `require(${modulePath}).writeData('/probe', 'p', 'x')`;
    const dataHome = path.join(home, 'xdg');
    runWithEnv({ HOME: home, XDG_DATA_HOME: dataHome }, write);
    assert.ok(fs.existsSync(path.join(dataHome, 'zuvuroridur', 'probe')));
    for (const xdg of ['', 'relative/dir']) {
      runWithEnv({ HOME: home, XDG_DATA_HOME: xdg }, write);
    }
    assert.ok(fs.existsSync(path.join(home, '.local', 'share', 'zuvuroridur', 'probe')));
    assert.equal(fs.existsSync(path.join(process.cwd(), 'relative')), false);
  } finally {
    fs.rmSync(home, { recursive: true, force: true });
  }
});
