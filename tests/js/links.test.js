'use strict';
// A database or data file that is a symbolic link is saved to the link's
// target when that is a regular file; the link stays as it was.
const test = require('node:test');
const assert = require('node:assert/strict');
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const net = require('node:net');
const path = require('node:path');
const { bridge, root, fileOf, freshName, throwsCode } = require('./support');
const { modeOf } = require('./helpers/files');

const passphrase = 'pass';

function entryNames(name, key = passphrase) {
  return JSON.parse(bridge.fetchEntries(name, key)).data;
}

function otherDatabase(entry) {
  const name = freshName('other');
  assert.equal(bridge.createDB(name, passphrase), true);
  bridge.createEntry(name, passphrase, JSON.stringify({ entry_name: entry }));
  return { salt: bridge.fetchSalt(name), content: bridge.fetchEncrypted(name) };
}

// Each saving call: what it does through a name, and what must then read back through it.
const saves = {
  createEntry: {
    save: (name) => bridge.createEntry(name, passphrase, '{"entry_name": "added"}'),
    check: (name) => assert.deepEqual(entryNames(name), ['added', 'old']),
  },
  editEntry: {
    save: (name) => bridge.editEntry(name, passphrase, '{"entry_name": "old", "notes": "edited"}'),
    check: (name) => assert.equal(JSON.parse(bridge.fetchEntry(name, passphrase, 'old')).data.properties.notes, 'edited'),
  },
  mergeDb: {
    save: (name) => {
      const { salt, content } = otherDatabase('remote');
      return bridge.mergeDb(name, passphrase, passphrase, salt, content);
    },
    check: (name) => assert.deepEqual(entryNames(name), ['old', 'remote']),
  },
  createDB: {
    save: (name) => bridge.createDB(name, 'new passphrase'),
    check: (name) => assert.deepEqual(entryNames(name, 'new passphrase'), []),
  },
  createDbFromRemote: {
    save: (name) => {
      const { salt, content } = otherDatabase('copied');
      return bridge.createDbFromRemote(name, salt, content);
    },
    check: (name) => assert.deepEqual(entryNames(name), ['copied']),
  },
  writeData: {
    save: (name) => bridge.writeData(name, passphrase, 'written through the link'),
    check: (name) => assert.equal(bridge.readData(name, passphrase), 'written through the link'),
  },
};

// A database with one entry, "old", moved to a directory outside the storage
// directory: a file the module can reach only through a link.
function targetOutsideStorage() {
  const made = freshName('made');
  assert.equal(bridge.createDB(made, passphrase), true);
  bridge.createEntry(made, passphrase, '{"entry_name": "old"}');
  const dir = fs.mkdtempSync(path.join(root, 'elsewhere-'));
  const target = path.join(dir, 'real');
  fs.renameSync(fileOf(made), target);
  return target;
}

// Link forms: each makes the name's file a link that leads to target, and
// gives the links that must stay as they are.
const linkForms = {
  'an absolute link': (name, target) => {
    fs.symlinkSync(target, fileOf(name));
    return [fileOf(name)];
  },
  'a relative link': (name, target) => {
    fs.symlinkSync(path.relative(path.dirname(fileOf(name)), target), fileOf(name));
    return [fileOf(name)];
  },
  'a link to a link': (name, target) => {
    const middle = path.join(path.dirname(target), 'middle');
    fs.symlinkSync(target, middle);
    fs.symlinkSync(middle, fileOf(name));
    return [fileOf(name), middle];
  },
};

function saveThroughLink(call, linkForm) {
  const { save, check } = saves[call];
  const target = targetOutsideStorage();
  const dir = freshName('links');
  fs.mkdirSync(fileOf(dir), { recursive: true });
  const name = `${dir}/link`;
  const links = linkForms[linkForm](name, target);
  const linked = links.map((link) => fs.readlinkSync(link));
  const before = fs.readFileSync(target);

  assert.notEqual(save(name), false);

  links.forEach((link, index) => {
    assert.ok(fs.lstatSync(link).isSymbolicLink(), `${link} is no longer a link`);
    assert.equal(fs.readlinkSync(link), linked[index]);
  });
  assert.notDeepEqual(fs.readFileSync(target), before, 'the target was not saved');
  check(name);
  assert.equal(modeOf(target), 0o600);
  // The temporary file was made and renamed beside the target, and is gone.
  assert.deepEqual(fs.readdirSync(path.dirname(target)).sort(), links.length > 1 ? ['middle', 'real'] : ['real']);
  assert.deepEqual(fs.readdirSync(fileOf(dir)), ['link']);
}

for (const call of Object.keys(saves)) {
  test(`${call} through a link saves to its target and keeps the link`, () => {
    saveThroughLink(call, 'an absolute link');
  });
}

for (const linkForm of Object.keys(linkForms).filter((form) => form !== 'an absolute link')) {
  for (const call of ['createEntry', 'writeData']) {
    test(`${call} through ${linkForm}`, () => {
      saveThroughLink(call, linkForm);
    });
  }
}

// A link to something that is no regular file: a save neither replaces nor
// writes it, and leaves nothing beside it.
const specialFiles = {
  'a FIFO': (file) => {
    execFileSync('mkfifo', [file]);
    return { close() {} };
  },
  'a socket': (file) => new Promise((resolve) => {
    const server = net.createServer().listen(file, () => resolve(server));
  }),
};

// What each saving call answers for a link to such a file: createDB its false,
// the entry calls their answer for a file that does not open, the others not_regular_file.
const refusals = {
  createEntry: (result) => assert.equal(JSON.parse(result).error, 'Could not access database'),
  editEntry: (result) => assert.equal(JSON.parse(result).error, 'Could not access database'),
  createDB: (result) => assert.equal(result, false),
};

for (const [kind, make] of Object.entries(specialFiles)) {
  test(`a save through a link to ${kind} is refused and leaves it as it was`, async () => {
    const dir = fs.mkdtempSync(path.join(root, 'special-'));
    const special = path.join(dir, 'special');
    const server = await make(special);
    try {
      const before = fs.lstatSync(special);
      for (const call of Object.keys(saves)) {
        const name = `${freshName('to-special')}`;
        fs.symlinkSync(special, fileOf(name));
        let result;
        try {
          result = saves[call].save(name);
        } catch (error) {
          assert.equal(error.code, 'not_regular_file', `${call}: ${error}`);
          assert.ok(!(call in refusals), `${call} threw ${error.code}`);
        }
        if (call in refusals) refusals[call](result);
        const after = fs.lstatSync(special);
        assert.equal(after.ino, before.ino, `${call} replaced ${kind}`);
        assert.equal(after.mode, before.mode);
        assert.deepEqual(fs.readdirSync(dir), ['special']);
        assert.ok(fs.lstatSync(fileOf(name)).isSymbolicLink());
      }
    } finally {
      server.close();
    }
  });
}

test('fetchEncrypted refuses a link to a device instead of reading it without end', () => {
  const name = freshName('zero');
  fs.symlinkSync('/dev/zero', fileOf(name));
  throwsCode(assert, () => bridge.fetchEncrypted(name), 'not_regular_file');
  assert.equal(bridge.fetchSalt(name), '');
  assert.equal(bridge.readData(name, passphrase), '');
});
