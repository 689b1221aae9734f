'use strict';
// Folder sync between devices with storage roots of their own: what is
// merged, what is skipped and why, what costs nothing, what stays out of the folder.
const { test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { root, skipOnWindows } = require('./support');
const bridge = require('../..');
const { create, open, joinFolder, folderDevices } = require('../../lib/vault');
const { syncFolder } = require('../../lib/sync-folder');
const { conflictName } = require('./helpers/folder-copier');
const { Device } = require('./helpers/devices');

const name = '/team';
const passphrase = 'shared passphrase';
const perProcessRoots = skipOnWindows('the storage roots are per process there');

// Two or more devices on one database, each with its folder view of its own.
async function setUp(labels) {
  const base = fs.mkdtempSync(path.join(root, 'folder-'));
  const folder = path.join(base, 'Sync');
  fs.mkdirSync(folder);
  const devices = labels.map((label) => new Device(base, label));
  devices[0].vault = await devices[0].as(() => create(name, passphrase));
  await devices[0].as((vault) => vault.syncFolder(folder, { deviceName: labels[0] }));
  for (const device of devices.slice(1)) {
    device.vault = (await device.as(() => joinFolder(name, passphrase, folder, { deviceName: device.label }))).vault;
  }
  return { base, folder, devices, close: () => devices.forEach((device) => device.vault.lock()) };
}

// The sealed file of a vault's database, as a device copy holds it.
async function sealedCopy(vault) {
  const { salt, content } = await vault.exportTexts();
  return Buffer.concat([Buffer.from('TPDB001'), Buffer.from(salt, 'base64'), Buffer.from(content, 'base64')]);
}

// A vault whose merges and exports are counted.
function counted(vault) {
  const calls = { merge: 0, exportTexts: 0 };
  return { calls,
    vault: { get name() { return vault.name; }, get locked() { return vault.locked; },
      merge: (...args) => { calls.merge += 1; return vault.merge(...args); },
      exportTexts: () => { calls.exportTexts += 1; return vault.exportTexts(); } } };
}

test('an unchanged folder costs no merge and no write; a changed copy one merge; a local change one write',
  perProcessRoots, async () => {
    const { folder, devices: [a, b, c], close } = await setUp(['a', 'b', 'c']);
    try {
      await b.as((vault) => vault.add({ name: 'mail', password: 'b1' }));
      await c.as((vault) => vault.add({ name: 'bank', password: 'c1' }));
      await b.as((vault) => vault.syncFolder(folder));
      await c.as((vault) => vault.syncFolder(folder));
      const { calls, vault } = counted(a.vault);
      await a.as(() => syncFolder(vault, folder));
      assert.deepEqual(calls, { merge: 2, exportTexts: 0 });

      const quiet = await a.as(() => syncFolder(vault, folder));
      assert.deepEqual(calls, { merge: 2, exportTexts: 0 });
      assert.deepEqual(quiet.copies.map((line) => line.status), ['unchanged', 'unchanged']);
      assert.equal(quiet.published, false);

      // Delivered again byte for byte (a new inode and time): read, hashed, not merged.
      const bFile = quiet.copies.find((line) => line.device !== quiet.device && line.deviceName === 'b').file;
      const bytes = fs.readFileSync(path.join(folder, bFile));
      fs.rmSync(path.join(folder, bFile));
      fs.writeFileSync(path.join(folder, bFile), bytes);
      await a.as(() => syncFolder(vault, folder));
      assert.deepEqual(calls, { merge: 2, exportTexts: 0 });

      await b.as((v) => v.edit('mail', { password: 'b2' }));
      await b.as((v) => v.syncFolder(folder));
      const merged = await a.as(() => syncFolder(vault, folder));
      assert.deepEqual(calls, { merge: 3, exportTexts: 0 });
      assert.deepEqual(merged.copies.find((line) => line.file === bFile).changed, ['mail']);

      await a.as((v) => v.remove('bank'));
      assert.equal((await a.as(() => syncFolder(vault, folder))).published, true);
      assert.deepEqual(calls, { merge: 3, exportTexts: 1 });
      assert.equal((await c.as((v) => v.syncFolder(folder))).copies.find((line) => line.deviceName === 'a').removed[0],
        'bank');
    } finally {
      close();
    }
  });

test("another writer's change made while the copies merge is published, not taken for a merge's", perProcessRoots,
  async () => {
    const { folder, devices: [a, b], close } = await setUp(['a', 'b']);
    try {
      await b.as((vault) => vault.add({ name: 'mail', password: 'b1' }));
      await b.as((vault) => vault.syncFolder(folder));
      // A copy after b's that opens but holds no database: another client of
      // device a's database writes while the sync tries it, after b's merge.
      await a.as(() => bridge.writeData('/not-a-database', passphrase, 'plain text'));
      fs.copyFileSync(path.join(a.root, 'zuvuroridur', 'not-a-database'),
        path.join(folder, `team~data~${'f'.repeat(16)}.vault`));
      const other = await a.as(() => open(name, passphrase));
      let merges = 0;
      const racing = {
        get name() { return a.vault.name; }, get locked() { return a.vault.locked; },
        merge: async (...args) => {
          merges += 1;
          if (merges === 2) await other.add({ name: 'written meanwhile', password: 'o1' });
          return a.vault.merge(...args);
        },
        exportTexts: () => a.vault.exportTexts(),
      };
      const report = await a.as(() => syncFolder(racing, folder));
      other.lock();
      assert.deepEqual(report.copies.map((line) => [line.deviceName, line.status]), [['b', 'merged'], ['data', 'skipped']]);
      assert.equal(report.published, true);
      const bSees = await b.as((vault) => vault.syncFolder(folder));
      assert.deepEqual(bSees.copies.find((line) => line.deviceName === 'a').added, ['written meanwhile']);
    } finally {
      close();
    }
  });

test("every tool's conflict copy is merged; this device's own are removed once merged", perProcessRoots, async () => {
  const { folder, devices: [a, b], close } = await setUp(['a', 'b']);
  try {
    const tools = [
      (file) => file.replace(/\.vault$/, '.sync-conflict-20261231-101112-ABCDEF7.vault'), // Syncthing
      (file) => file.replace(/\.vault$/, ' (conflicted copy 2026-12-31 101112).vault'), // Nextcloud
      (file) => file.replace(/\.vault$/, " (Sam's conflicted copy 2026-12-31).vault"), // Dropbox
      (file) => file.replace(/\.vault$/, '-LAPTOP-7.vault'), // OneDrive
      // A conflict copy of a conflict copy, as a tool makes when its copies collide too.
      (file) => file.replace(/\.vault$/, " (Sam's conflicted copy 2026-12-31).sync-conflict-20261231-101112-ABCDEF7.vault"),
    ];
    const report = await b.as((vault) => vault.syncFolder(folder));
    const bFile = report.file;
    const aFile = report.copies[0].file;
    // Each conflict copy holds a version of the device's database with one entry its main copy lacks.
    for (const [index, rename] of tools.entries()) {
      await b.as((vault) => vault.add({ name: `b${index}` }));
      fs.writeFileSync(path.join(folder, rename(bFile)), await b.as(sealedCopy));
      await a.as((vault) => vault.add({ name: `a${index}` }));
      fs.writeFileSync(path.join(folder, rename(aFile)), await a.as(sealedCopy));
      await a.as((vault) => vault.remove(`a${index}`));
      await b.as((vault) => vault.remove(`b${index}`));
    }
    const atA = await a.as((vault) => vault.syncFolder(folder));
    const conflictLines = atA.copies.filter((line) => line.conflictCopy);
    assert.equal(conflictLines.length, 10);
    assert.ok(conflictLines.every((line) => line.status === 'merged'));
    // The last of b's conflict copies holds b4 and the removals of the others;
    // a's own removals are later than what its conflict copies hold.
    assert.deepEqual(await a.as((vault) => vault.list()), ['b4']);
    // a's own conflict copies are gone, b's stay for b to merge and remove.
    assert.deepEqual(fs.readdirSync(folder).filter((file) => file.startsWith(aFile.slice(0, -6))), [aFile]);
    assert.equal(fs.readdirSync(folder).filter((file) => file.includes(report.device)).length, 6);
    await b.as((vault) => vault.syncFolder(folder));
    assert.deepEqual(fs.readdirSync(folder).sort(), [aFile, bFile].sort());
    assert.deepEqual(await b.as((vault) => vault.list()), []);
    assert.deepEqual(await a.as((vault) => vault.syncFolder(folder).then(() => vault.list())), []);
    // A name that only looks like a copy is no copy.
    fs.writeFileSync(path.join(folder, bFile.replace(/\.vault$/, '.backup.vault')), 'x');
    assert.equal((await a.as((vault) => vault.syncFolder(folder))).copies.length, 1);
    assert.ok(conflictName('x~y~0123456789abcdef.vault', Math.random).endsWith('.vault'));
  } finally {
    close();
  }
});

test('copies that do not load are reported and left alone; another passphrase is named by its device',
  perProcessRoots, async () => {
    const { base, folder, devices: [a, b, c], close } = await setUp(['a', 'b', 'c']);
    try {
      await c.as((vault) => vault.add({ name: 'from-c' }));
      const cFile = (await c.as((vault) => vault.syncFolder(folder))).file;
      await b.as((vault) => vault.changePassphrase('new passphrase'));
      await b.as((vault) => vault.add({ name: 'from-b' }));
      const bFile = (await b.as((vault) => vault.syncFolder(folder))).file;
      const dId = 'dddddddddddddddd';
      const damaged = { // file -> bytes
        [`team~cut~${dId}.vault`]: fs.readFileSync(path.join(folder, cFile)).subarray(0, 40),
        [`team~noise~${'e'.repeat(16)}.vault`]: Buffer.alloc(200, 7),
        [cFile.replace(/\.vault$/, '-HOST.vault')]: Buffer.concat([fs.readFileSync(path.join(folder, cFile)).subarray(0, 100),
          Buffer.alloc(50)]),
      };
      // A sealed file that opens under the passphrase but holds no database.
      await a.as(() => bridge.writeData('/not-a-database', passphrase, 'plain text'));
      const other = Buffer.from(fs.readFileSync(path.join(a.root, 'zuvuroridur', 'not-a-database')));
      damaged[`team~data~${'f'.repeat(16)}.vault`] = other;
      for (const [file, bytes] of Object.entries(damaged)) fs.writeFileSync(path.join(folder, file), bytes);

      const report = await a.as((vault) => vault.syncFolder(folder));
      const byDevice = Object.fromEntries(report.copies.map((line) => [line.file, line]));
      assert.deepEqual(report.copies.map((line) => [line.deviceName, line.status, line.reason]).sort(), [
        ['b', 'skipped', 'other_passphrase'],
        ['c', 'merged', undefined],
        ['c', 'skipped', 'half_written'],
        ['cut', 'skipped', 'half_written'],
        ['data', 'skipped', 'does_not_load'],
        ['noise', 'skipped', 'does_not_load'],
      ]);
      assert.deepEqual(byDevice[cFile].added, ['from-c']);
      assert.ok(Object.keys(damaged).every((file) => fs.existsSync(path.join(folder, file))), 'left alone');
      // Reported again without another try; then merged with the other passphrase.
      assert.equal((await a.as((vault) => vault.syncFolder(folder))).copies.find((line) => line.file === bFile).reason,
        'other_passphrase');
      const again = await a.as((vault) => vault.syncFolder(folder, { remotePassphrase: 'new passphrase' }));
      assert.deepEqual(again.copies.find((line) => line.file === bFile).added, ['from-b']);
      assert.equal(again.published, true);
      assert.deepEqual(await a.as((vault) => vault.list()), ['from-b', 'from-c']);
      // The vault goes on under the new passphrase, and the other device merges this one's copy.
      await a.as((vault) => vault.add({ name: 'from-a' }));
      await a.as((vault) => vault.syncFolder(folder));
      assert.deepEqual((await b.as((vault) => vault.syncFolder(folder))).copies.find((line) => line.deviceName === 'a')
        .added, ['from-a', 'from-c']);
      assert.ok(base);
    } finally {
      close();
    }
  });

test('the device state stays beside the database; joining needs a copy that opens; forgetting needs it merged',
  perProcessRoots, async () => {
    const { base, folder, devices: [a, b], close } = await setUp(['a', 'b']);
    try {
      assert.ok(fs.readdirSync(folder).every((file) => /^team~[ab]~[0-9a-f]{16}\.vault$/.test(file)));
      const stateFile = path.join(a.root, 'zuvuroridur', '.team.sync-device.json');
      const state = JSON.parse(fs.readFileSync(stateFile, 'utf8'));
      assert.equal(state.name, 'a');
      assert.ok(fs.readdirSync(folder).some((file) => file.endsWith(`${state.id}.vault`)));

      const stranger = new Device(base, 'stranger');
      await stranger.as(async () => {
        await assert.rejects(joinFolder(name, 'wrong', folder), { code: 'wrong_passphrase' });
        assert.equal(bridge.databaseExists(name), false);
        await assert.rejects(joinFolder('/other', passphrase, folder), { code: 'ENOENT' });
      });

      const devices = await a.as(() => folderDevices(name, folder));
      assert.deepEqual(devices.map((device) => [device.name, device.own]).sort(), [['a', true], ['b', false]]);

      await b.as((vault) => vault.add({ name: 'only-b' }));
      await b.as((vault) => vault.syncFolder(folder));
      const bId = devices.find((device) => device.name === 'b').id;
      fs.writeFileSync(path.join(folder, `team~b~${bId} (conflicted copy 2026-12-31 101112).vault`), 'cut');
      await assert.rejects(a.as((vault) => vault.forgetDevice(folder, 'b')), { code: 'invalid_data' });
      fs.rmSync(path.join(folder, `team~b~${bId} (conflicted copy 2026-12-31 101112).vault`));
      const forgot = await a.as((vault) => vault.forgetDevice(folder, 'b'));
      assert.equal(forgot.published, true);
      assert.deepEqual(fs.readdirSync(folder), [forgot.file]);
      assert.deepEqual(await a.as((vault) => vault.list()), ['only-b']);
      await assert.rejects(a.as((vault) => vault.forgetDevice(folder, 'a')), { code: 'invalid_data' });
    } finally {
      close();
    }
  });
