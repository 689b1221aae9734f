'use strict';
// Five devices, each with its own storage root, sync through folders that a
// simulated sync tool replicates late, out of order, half written at times,
// and with conflict copies; some syncs are killed midway. After one final
// round every device holds the same entries, each with its last edit, and no
// log holds more records than the changes made.
const { test } = require('node:test');
const assert = require('node:assert/strict');
const { spawn } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const { root, skipOnWindows } = require('./support');
const { create, joinFolder } = require('../../lib/vault');
const { FolderCopier } = require('./helpers/folder-copier');
const { Device, seededRandom, runSeed, wholeEntries, recordCount } = require('./helpers/devices');

const name = '/shared';
const passphrase = 'five devices';
const names = ['mail', 'bank', 'forum', 'shop', 'work', 'home', 'game', 'news', 'chat', 'code'];
const everyName = [...names, 'forced-80', 'forced-120'];

// A sync in a child process, SIGKILLed a few milliseconds after its key is derived.
function killedSync(device, folder, random) {
  return new Promise((resolve, reject) => {
    const child = spawn(process.execPath, [path.join(__dirname, 'helpers', 'sync-child.js'), name, passphrase, folder],
      { env: device.env(), stdio: ['ignore', 'pipe', 'inherit'] });
    child.stdout.once('data', () => setTimeout(() => child.kill('SIGKILL'), Math.floor(random() * 12)));
    child.on('error', reject);
    child.on('exit', resolve);
  });
}

test('five devices through a late, reordering, conflicting copier converge with logs the size of their changes',
  skipOnWindows('the storage roots are per process there'), async (t) => {
    const seed = runSeed();
    const random = seededRandom(seed);
    const pick = (list) => list[Math.floor(random() * list.length)];
    const base = fs.mkdtempSync(path.join(root, 'copier-'));
    const devices = [0, 1, 2, 3, 4].map((i) => new Device(base, `device-${i}`));
    const folders = devices.map((device) => fs.mkdirSync(path.join(device.root, 'Sync'), { recursive: true })
      ?? path.join(device.root, 'Sync'));
    const copier = new FolderCopier(folders, random);
    const last = new Map(); // name -> the entry its last change left, or null when removed
    let changes = 0;
    let serial = 0;
    let killed = 0;
    const content = () => {
      serial += 1;
      return {
        username: `u${serial}`, password: `p${serial}`, notes: `n${serial}`,
        urls: [`https://s${serial}.example`], otp: '', tags: [`t${serial % 3}`], fields: [],
      };
    };
    const sync = (i) => devices[i].as((vault) => vault.syncFolder(folders[i]));

    try {
      devices[0].vault = await devices[0].as(() => create(name, passphrase));
      for (const entryName of names.slice(0, 3)) {
        const entry = { name: entryName, ...content() };
        await devices[0].as((vault) => vault.add(entry));
        last.set(entryName, entry);
        changes += 1;
      }
      await sync(0);
      copier.drain();
      for (const i of [1, 2, 3, 4]) {
        devices[i].vault = (await devices[i].as(() => joinFolder(name, passphrase, folders[i]))).vault;
      }

      for (let step = 0; step < 160; step += 1) {
        const i = Math.floor(random() * devices.length);
        const device = devices[i];
        const roll = random();
        if (step === 80 || step === 120) {
          // Two writes of one name before the copier runs: the owner's new copy, and an old one put back elsewhere.
          copier.upload(i); // the store holds the copy as it was: the old one to put back
          const entry = { name: `forced-${step}`, ...content() };
          await device.as((vault) => vault.add(entry));
          last.set(entry.name, entry);
          changes += 1;
          const { file } = await sync(i);
          copier.upload(i);
          const other = (i + 1) % devices.length;
          copier.restoreOld(other, file);
          copier.upload(other);
        } else if (roll < 0.45) {
          const present = await device.as((vault) => vault.list());
          const absent = names.filter((entryName) => !present.includes(entryName));
          const kind = pick(present.length === 0 ? ['add'] : absent.length === 0 ? ['edit', 'remove']
            : ['add', 'edit', 'remove', 'rename']);
          if (kind === 'add') {
            const entry = { name: pick(absent), ...content() };
            await device.as((vault) => vault.add(entry));
            last.set(entry.name, entry);
            changes += 1;
          } else if (kind === 'edit') {
            const entry = { name: pick(present), ...content() };
            await device.as((vault) => vault.edit(entry.name, { ...entry, name: undefined }));
            last.set(entry.name, entry);
            changes += 1;
          } else if (kind === 'remove') {
            const entryName = pick(present);
            await device.as((vault) => vault.remove(entryName));
            last.set(entryName, null);
            changes += 1;
          } else {
            const from = pick(present);
            const to = pick(absent);
            const moved = await device.as((vault) => vault.get(from));
            await device.as((vault) => vault.rename(from, to));
            last.set(from, null);
            last.set(to, { ...moved, name: to });
            changes += 2;
          }
        } else if (roll < 0.62) {
          await sync(i);
        } else if (roll < 0.67) {
          await killedSync(device, folders[i], random);
          killed += 1;
        } else if (roll < 0.7) {
          copier.restoreOld(i);
        } else {
          for (let n = Math.floor(random() * 6); n > 0; n -= 1) copier.step();
        }
      }

      // The final round: everything carried, every device syncs, carried again, and once more.
      for (let round = 0; round < 2; round += 1) {
        copier.drain();
        for (let i = 0; i < devices.length; i += 1) await sync(i);
      }
      copier.drain();

      const expected = Object.fromEntries([...last].filter(([, entry]) => entry !== null));
      const context = `(seed ${seed}: run again with SYNC_SEED=${seed})`;
      for (const device of devices) {
        assert.deepEqual(await device.as(wholeEntries), expected, `${device.label} ${context}`);
        const records = await device.as((vault) => recordCount(vault, everyName));
        assert.ok(records <= changes, `${device.label} holds ${records} records for ${changes} changes ${context}`);
      }
      assert.ok(copier.conflicts > 0, `the copier made no conflict copy ${context}`);
      for (const folder of folders) {
        assert.deepEqual(fs.readdirSync(folder).filter((file) => /conflict|-HOST/.test(file)), [],
          `every conflict copy was merged and removed by its device ${context}`);
      }
      t.diagnostic(`seed ${seed}: ${changes} changes, ${killed} syncs killed, ${copier.conflicts} conflict copies`);
    } finally {
      for (const device of devices) device.vault?.lock();
    }
  });
