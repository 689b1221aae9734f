'use strict';
// Two devices sync through two real Syncthing instances on loopback while
// both change entries; the conflict copies Syncthing makes are merged and
// removed, and both devices end with the same entries.
const { test } = require('node:test');
const assert = require('node:assert/strict');
const crypto = require('node:crypto');
const fs = require('node:fs');
const path = require('node:path');
const { root, skipOnWindows } = require('./support');
const { create, joinFolder } = require('../../lib/vault');
const { Device, wholeEntries } = require('./helpers/devices');
const syncthing = require('./helpers/syncthing');

const name = '/team';
const passphrase = 'syncthing passphrase';

const skip = process.platform === 'win32' ? skipOnWindows('Syncthing runs on the Linux side').skip
  : !syncthing.installed() && 'syncthing is not installed (scripts/install-deps.sh installs Debian\'s syncthing)';

// The files of a folder that a sync tool carries, by their hashes.
function contents(folder) {
  return Object.fromEntries(fs.readdirSync(folder).filter((file) => !file.startsWith('.')).sort()
    .map((file) => {
      try {
        return [file, crypto.createHash('sha256').update(fs.readFileSync(path.join(folder, file))).digest('hex')];
      } catch {
        return [file, null];
      }
    }));
}

test('two devices through two Syncthing instances: conflict copies merged, the same entries on both', { skip },
  async (t) => {
    const base = fs.mkdtempSync(path.join(root, 'syncthing-'));
    const { first, second, close } = await syncthing.pairedPeers(base);
    const a = new Device(base, 'device-a');
    const b = new Device(base, 'device-b');
    const carried = async (what) => {
      await Promise.all([first.scan(), second.scan()]);
      return syncthing.until(() => {
        const [x, y] = [contents(first.folder), contents(second.folder)];
        return JSON.stringify(x) === JSON.stringify(y) && Object.values(x).every((hash) => hash !== null) && x;
      }, what);
    };
    const syncBoth = async () => [await a.as((vault) => vault.syncFolder(first.folder)),
      await b.as((vault) => vault.syncFolder(second.folder))];
    try {
      a.vault = await a.as(() => create(name, passphrase));
      await a.as((vault) => vault.add({ name: 'start', password: 'a0' }));
      await a.as((vault) => vault.syncFolder(first.folder));
      await carried('the first copy to reach the second folder');
      b.vault = (await b.as(() => joinFolder(name, passphrase, second.folder))).vault;
      const expected = { start: 'a0' };
      let older = null;
      for (let round = 1; round <= 3; round += 1) {
        await a.as((vault) => vault.add({ name: `a${round}`, password: `a${round}` }));
        await b.as((vault) => vault.edit('start', { password: `b${round}` }));
        Object.assign(expected, { [`a${round}`]: `a${round}`, start: `b${round}` });
        await syncBoth();
        await carried(`round ${round} to be carried`);
        // a's copy as it was after the first round: other bytes than any later one.
        if (round === 1) older = fs.readdirSync(second.folder).filter((file) => !file.startsWith('.'))
          .map((file) => [file, fs.readFileSync(path.join(second.folder, file))]);
      }

      // A conflict: while the second side is paused, a's copy changes on the
      // first side, and an older one of it is put back on the second (a restored backup).
      const aFile = (await a.as((vault) => vault.syncFolder(first.folder))).file;
      const [, olderCopy] = older.find(([file]) => file === aFile);
      await second.paused(true);
      await a.as((vault) => vault.add({ name: 'while-paused', password: 'a' }));
      await a.as((vault) => vault.syncFolder(first.folder));
      fs.writeFileSync(path.join(second.folder, aFile), olderCopy);
      await b.as((vault) => vault.add({ name: 'b-while-paused', password: 'b' }));
      await b.as((vault) => vault.syncFolder(second.folder));
      expected['while-paused'] = 'a';
      expected['b-while-paused'] = 'b';
      await second.paused(false);
      const withConflict = await carried('the conflict to be carried');
      const conflictCopies = Object.keys(withConflict).filter((file) => file.includes('.sync-conflict-'));
      assert.ok(conflictCopies.length > 0, `Syncthing made a conflict copy: ${Object.keys(withConflict)}`);

      const merged = [];
      for (let round = 0; round < 3; round += 1) {
        for (const report of await syncBoth()) merged.push(...report.copies.filter((line) => line.conflictCopy));
        await carried('the final rounds to be carried');
      }
      assert.ok(merged.some((line) => line.status === 'merged'), 'a conflict copy was merged');
      const left = Object.keys(contents(first.folder));
      assert.deepEqual(left.filter((file) => file.includes('.sync-conflict-')), [], 'a removed its conflict copies');
      for (const device of [a, b]) {
        const entries = await device.as(wholeEntries);
        assert.deepEqual(Object.fromEntries(Object.values(entries).map((entry) => [entry.name, entry.password])),
          expected, device.label);
      }
      t.diagnostic(`conflict copies: ${conflictCopies.join(', ')}`);
    } finally {
      a.vault?.lock();
      b.vault?.lock();
      await close();
    }
  });
