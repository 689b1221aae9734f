'use strict';
// The vault's audit at the scale of a real vault: weak, reused, long-unchanged
// and breached passwords named by entry, never a password in the report; the
// age of a password from the log, so that an edit that keeps it keeps its age.
const test = require('node:test');
const assert = require('node:assert/strict');
const crypto = require('node:crypto');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { freshName } = require('./support');
const bridgeVault = require('../../lib/vault');

const day = 24 * 60 * 60 * 1000;
const sha1 = (text) => crypto.createHash('sha1').update(text, 'utf8').digest('hex').toUpperCase();
const strong = (i) => `${crypto.randomBytes(12).toString('base64')}-${i}`;

test('each reason on thousands of entries, and nothing of a password in the report', async () => {
  const vault = await bridgeVault.create(freshName('audit'), 'pass');
  const entries = Array.from({ length: 3000 }, (_, i) => ({ name: `site ${String(i).padStart(4, '0')}`, password: strong(i) }));
  const weak = ['password1', 'qwerty', 'letmein'];
  entries[10].password = weak[0];
  entries[2500].password = weak[1];
  const shared = strong('shared');
  for (const i of [7, 1234, 2999]) entries[i].password = shared;
  entries[99].password = weak[2];
  entries[100].password = weak[2];
  entries[42].password = '';
  await vault.addMany(entries);

  const directory = fs.mkdtempSync(path.join(os.tmpdir(), 'audit-breach-'));
  try {
    const breachFile = path.join(directory, 'pwned.txt');
    const lines = [[weak[0], 9], [shared, 2], ['not in the vault', 1]].map(([password, count]) => `${sha1(password)}:${count}`);
    fs.writeFileSync(breachFile, `${lines.sort().join('\r\n')}\r\n`);

    const report = await vault.audit({ breachFile });
    assert.equal(report.entries, 2999);
    assert.equal(report.distinctPasswords, 2999 - 2 - 1);
    assert.deepEqual(report.weak.map(({ name }) => name), ['site 0010', 'site 0099', 'site 0100', 'site 2500']);
    assert.ok(report.weak.every(({ score }) => score < 3));
    assert.deepEqual(report.reused, [['site 0007', 'site 1234', 'site 2999'], ['site 0099', 'site 0100']]);
    assert.deepEqual(report.breached, [{ name: 'site 0007', count: 2 }, { name: 'site 0010', count: 9 },
      { name: 'site 1234', count: 2 }, { name: 'site 2999', count: 2 }]);
    assert.deepEqual(report.old, []);
    assert.deepEqual(report.withoutPassword, ['site 0042']);
    const text = JSON.stringify(report);
    for (const password of [...weak, shared, entries[0].password]) assert.ok(!text.includes(password));

    // A higher bar finds more weak ones, none without a breach file is checked for breaches.
    const strict = await vault.audit({ minScore: 4 });
    assert.ok(strict.weak.length >= report.weak.length);
    assert.equal(strict.breached, null);
  } finally {
    fs.rmSync(directory, { recursive: true, force: true });
  }
  vault.lock();
});

test("a password's age is the time the log set it: edits that keep it, a rename and a new password", async () => {
  const vault = await bridgeVault.create(freshName('ages'), 'pass');
  await vault.addMany(Array.from({ length: 2000 }, (_, i) => ({ name: `e${i}`, username: 'me', password: `pw ${i}` })));
  await vault.edit('e1', { username: 'you', notes: 'changed' });
  await vault.edit('e2', { password: 'pw 2' }); // the same password again
  await vault.edit('e3', { password: 'a new one' });
  await vault.rename('e4', 'renamed');
  const timeOf = async (name, index) => (await vault.history(name))[index].time;

  const everything = await vault.audit({ maxAgeDays: 0 });
  const set = new Map(everything.old.map(({ name, passwordChanged }) => [name, passwordChanged]));
  assert.equal(set.size, 2000);
  assert.equal(set.get('e1'), await timeOf('e1', 0));
  assert.equal(set.get('e2'), await timeOf('e2', 0));
  assert.equal(set.get('e3'), await timeOf('e3', 1));
  assert.equal(set.get('renamed'), await timeOf('e4', 0));
  assert.equal(set.get('e1999'), await timeOf('e1999', 0));
  // A day from now none is older than a day; a password set now is 0 days old.
  assert.deepEqual((await vault.audit({ maxAgeDays: 1 })).old, []);
  assert.ok(everything.old.every(({ days }) => days === 0));
  assert.ok(Date.now() - Date.parse(set.get('e1')) < day);
  vault.lock();
});

test('the audit refuses bad options and a locked vault, and reports a missing breach file', async () => {
  const vault = await bridgeVault.create(freshName('audit options'), 'pass');
  await vault.add({ name: 'mail', password: 'x' });
  await assert.rejects(vault.audit({ minScore: 5 }), RangeError);
  await assert.rejects(vault.audit({ maxAgeDays: -1 }), RangeError);
  await assert.rejects(vault.audit({ breachFile: 3 }), TypeError);
  await assert.rejects(vault.audit({ breachFile: path.join(os.tmpdir(), `absent-${process.pid}`) }), { code: 'ENOENT' });
  vault.lock();
  await assert.rejects(vault.audit(), { code: 'vault_locked' });
});
