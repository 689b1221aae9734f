'use strict';
// A save removes the temporary files that earlier, interrupted saves of the
// same file left behind, and nothing else.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { bridge, fileOf, freshName } = require('./support');
const { savingCalls } = require('./helpers/saves');
const { temporaryFileOf } = require('./helpers/files');

const passphrase = 'pass';

// Every call that rewrites a file, each on a file that exists beforehand.
const saves = savingCalls(bridge, passphrase);

function plant(file, content) {
  fs.writeFileSync(file, content, { mode: 0o600 });
  return file;
}

for (const [call, save] of Object.entries(saves)) {
  test(`${call} removes stale temporary files of its file and leaves the others`, () => {
    const dir = freshName('litter');
    const name = `${dir}/db`;
    assert.equal(bridge.createDB(name, passphrase), true);
    bridge.createEntry(name, passphrase, '{"entry_name": "old"}');
    const target = fileOf(name);
    const neighbour = `${dir}/neighbour`;
    assert.equal(bridge.createDB(neighbour, passphrase), true);

    const stale = [
      plant(temporaryFileOf(target, 'Ab12Cd'), 'half a save'),
      plant(temporaryFileOf(target, 'zz99ZZ'), ''),
    ];
    // Another file's temporary file may belong to a save running right now.
    const unrelated = [
      plant(temporaryFileOf(fileOf(neighbour), 'Ab12Cd'), 'the neighbour is saving'),
      plant(`${target}.tmp-Ab12Cd`, 'a name a caller may use'),
      plant(`${target}.bak`, 'a backup'),
      fileOf(neighbour),
    ];
    const kept = new Map(unrelated.map((file) => [file, fs.readFileSync(file)]));

    assert.notEqual(save(name), false);
    for (const file of stale) assert.equal(fs.existsSync(file), false, `${path.basename(file)} is still there`);
    for (const [file, bytes] of kept) assert.deepEqual(fs.readFileSync(file), bytes, path.basename(file));
    assert.deepEqual(fs.readdirSync(path.dirname(target)).sort(),
      ['db', ...unrelated.map((file) => path.basename(file))].sort());
  });
}
