'use strict';
// The storage directory and the directories the module makes are 0700; every
// file it saves is 0600, whoever made the file before and whatever the umask.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { bridge, root, skipOnWindows } = require('./support');
const { savingCalls } = require('./helpers/saves');
const { modeOf } = require('./helpers/files');

const passphrase = 'pass';

// Runs fn against a storage root of its own under a permissive umask, so that
// only the module's own modes can make anything private.
function inFreshRoot(fn) {
  const dataHome = fs.mkdtempSync(path.join(root, 'home-'));
  const saved = { dataHome: process.env.XDG_DATA_HOME, umask: process.umask(0o000) };
  process.env.XDG_DATA_HOME = dataHome;
  try {
    fn(path.join(dataHome, 'zuvuroridur'));
  } finally {
    process.env.XDG_DATA_HOME = saved.dataHome;
    process.umask(saved.umask);
  }
}

test('the storage directory and every directory made for a name are 0700, the file 0600', skipOnWindows('file modes do not exist'), () => {
  for (const name of ['/top', '/a/b/c', '\\team\\shared']) {
    inFreshRoot((storage) => {
      assert.equal(bridge.writeData(name, passphrase, 'x'), true);
      const parts = name.split(/[/\\]/).slice(1);
      for (let depth = 0; depth < parts.length; depth += 1) {
        const dir = path.join(storage, ...parts.slice(0, depth));
        assert.equal(modeOf(dir), 0o700, `${name}: ${dir}`);
      }
      assert.equal(modeOf(path.join(storage, ...parts)), 0o600, name);
    });
  }
});

test('a storage directory that existed with a wider mode is made 0700 by a save', skipOnWindows('file modes do not exist'), () => {
  inFreshRoot((storage) => {
    fs.mkdirSync(storage, { mode: 0o755 });
    assert.equal(modeOf(storage), 0o755);
    assert.equal(bridge.createDB('/db', passphrase), true);
    assert.equal(modeOf(storage), 0o700);
  });
});

// Every saving call, on a file that exists (a database, "old" in it).
const saves = savingCalls(bridge, passphrase);

test('a file someone else wrote with mode 0644 is saved 0600 by every saving call', skipOnWindows('file modes do not exist'), () => {
  inFreshRoot((storage) => {
    assert.equal(bridge.createDB('/made', passphrase), true);
    bridge.createEntry('/made', passphrase, '{"entry_name": "old"}');
    const bytes = fs.readFileSync(path.join(storage, 'made'));
    for (const [call, save] of Object.entries(saves)) {
      // As a copy by hand or a sync tool leaves it.
      const file = path.join(storage, call);
      fs.writeFileSync(file, bytes, { mode: 0o644 });
      assert.equal(modeOf(file), 0o644);
      assert.notEqual(save(`/${call}`), false, call);
      assert.equal(modeOf(file), 0o600, call);
    }
  });
});

test('a link target with mode 0644 is saved 0600', skipOnWindows('file modes do not exist'), () => {
  inFreshRoot((storage) => {
    assert.equal(bridge.writeData('/real', passphrase, 'x'), true);
    const target = path.join(storage, 'real');
    fs.chmodSync(target, 0o644);
    fs.symlinkSync(target, path.join(storage, 'link'));
    assert.equal(bridge.writeData('/link', passphrase, 'y'), true);
    assert.equal(modeOf(target), 0o600);
    assert.equal(bridge.readData('/real', passphrase), 'y');
  });
});
